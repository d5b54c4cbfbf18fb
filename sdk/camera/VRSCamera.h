// The camera object: one per attached camera, itself the camera's USB device.
// This holds the identity, capability attributes and lifecycle flags that the
// public calls read; sensor driver classes derive from it and fill them.
#pragma once

#include <atomic>
#include <cstdint>

#include "VRSUsb.h"

class VRSCamera : public VRSUsb {
  public:
    VRSCamera();
    ~VRSCamera() override;

    void SetCameraID(int id) { cameraID = id; }
    bool OpenCamera(int index);
    bool OpenCamera();
    bool InitCamera();
    void CloseCamera();

    // A. Attributes.
    char modelName[256] = {};
    char serialNumber[64] = {};
    char userCustomID[16] = {};
    char sensorName[32] = {};
    uint16_t vendorID = 0xA0A0;
    uint16_t productID = 0;
    uint8_t isUSB3 = 0;
    uint8_t fwVersion = 0;
    uint8_t fpgaVersion = 0, fpgaSubVersion = 0;
    uint32_t fpgaBuild = 0;
    uint32_t maxWidth = 0, maxHeight = 0;
    uint32_t bitDepth = 12;
    float pixelSize = 1.0f;
    int32_t bayerPattern = -1;
    uint8_t isColor = 0;
    uint8_t supportsRaw8 = 1, supportsRaw16 = 1, supportsRgb24 = 0, supportsMono8 = 0;
    uint8_t maxBin = 4;
    uint8_t hasHardwareBin = 0;
    uint8_t hasST4Port = 0, hasTempSensor = 0, hasCooler = 0, hasFan = 0, hasLensHeater = 0;
    char usbPath[256] = {};

    // B. Working state.
    std::atomic<int32_t> cameraID{-1};
    std::atomic<uint8_t> isOpened{0};
    std::atomic<uint8_t> isCapturing{0};
    std::atomic<uint8_t> memoryReady{0};

  protected:
    // The identity every sensor driver reads at construction: path and model name
    // from the listing; serial number, custom ID, versions and link speed from the device.
    void ReadListedIdentity();
};
