// The camera wrapper: one connection to one camera through the SDK's public C calls,
// with a cache of every control value so that a camera can be configured before it
// is connected. Not thread-safe; the host driver calls it under its own mutex.
#pragma once

#include <sys/time.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CameraInfo.h"
#include "ExactRegion.h"
#include "PluginResult.h"
#include "VRSApi.h"

class CVarenstar {
  public:
    CVarenstar();
    ~CVarenstar();
    // A copy would share the SDK identifier and `connected`, and both destructors would then close
    // the same camera.
    CVarenstar(const CVarenstar&) = delete;
    CVarenstar& operator=(const CVarenstar&) = delete;

    // Connection and identity.
    void setUserConf(bool useStored);
    int listCamera(std::vector<_camera_info>& cameras);
    int getCameraIdFromSerial(int& id, const std::string& serial);
    int getCameraSerialFromID(int id, std::string& serial);
    void getCameraNameFromID(int id, std::string& name);
    int Connect(std::string serial);
    void Disconnect();
    bool isConnected() const { return connected; }

    // May differ from the serial passed to `Connect`, which falls back to the first listed camera.
    void getCameraSerial(std::string& serial) const { serial = cameraSerial; }
    void getCameraName(std::string& name) const { name = cameraName; }
    void isUSB3(bool& usb3) const { usb3 = properties.isUSB3 != VRS_FALSE; }
    void getFirmwareVersion(std::string& version);
    std::string getSensorName() const;
    // Width and height are those of the full unbinned sensor, not of the current region; `getROI`
    // gives that.
    int getWidth() const { return properties.maxWidth; }
    int getHeight() const { return properties.maxHeight; }
    double getPixelSize() const { return pixelSize; }
    // The size of a transferred sample, not the sensor's own depth: it sets the bytes per pixel in
    // `getFrame`.
    int getBitDepth() const { return imageFormat == VRS_RAW16 ? 16 : 8; }
    bool isCameraColor() const { return properties.isColor != VRS_FALSE; }
    bool isCoolerAvailable() const { return properties.hasCooler != VRS_FALSE; }
    bool isST4Available() const { return properties.hasST4Port != VRS_FALSE; }
    bool isLensHeaterAvailable() const { return lensHeaterAvailable; }
    bool isHardwareBinAvailable() const { return hardwareBinAvailable; }
    // The controls the camera offered when it was last connected.
    const std::vector<_VRSConfigAttributes>& getControls() const { return configAttributes; }
    // The colour layout of the frames getFrame hands over, named by their top-left
    // pixel; "MONO" when they carry no mosaic.
    void getBayerPattern(std::string& pattern) const;

    int getSensorModeList(std::vector<std::string>& names, int& current);
    int getCurentSensorMode(std::string& name, int& index);
    int setSensorMode(int index);
    void getAllUsefulValues(int& hdrGain, int& hcgGain, int& unityGain, int& lowestReadNoiseGain,
                            int& hdrOffset, int& hcgOffset, int& unityOffset,
                            int& lowestReadNoiseOffset) const;

    // Capture and frame transfer.
    int startCapture(double seconds);
    _VRSErrorCode abortCapture();
    bool isFrameAvailable();
    int getCameraState(int& exposing);
    int getFrame(int rows, int pitch, unsigned char* buffer);
    int setBinSize(int bin);
    int getNumBins() const { return binCount; }
    int getBinFromIndex(int index) const;
    bool isBinSupported(int bin) const;
    int getCurrentBin() const { return currentBin; }
    // The frames getFrame hands over are exactly this region (binned pixels), cut out
    // of the smallest one the camera can read; a region beyond what the camera reads
    // at this bin is refused and the previous one stays.
    int setROI(int x, int y, int width, int height);
    // What the camera reads, which holds the region asked for.
    int getROI(int& x, int& y, int& width, int& height);
    // All the camera reads at the present bin.
    int clearROI();
    // The region getFrame hands over, and all a region may take at the present bin.
    vrs::client::Region getSubframe() const { return subframe; }
    vrs::client::Region getSubframeBounds() const { return subframeBounds; }
    int getExposureMinMax(double& min, double& max);

    // Controls.
    // The SDK's results.
    _VRSErrorCode setConfigValue(_VRSConfig config, _VRSConfigValue value, _VRSBool isAuto);
    _VRSErrorCode getConfigValue(_VRSConfig config, _VRSConfigValue& value, _VRSConfigValue& min,
                                 _VRSConfigValue& max, _VRSBool& isAuto);

    int setGain(long value);
    int getGain(long& min, long& max, long& value);
    int setOffset(long value);
    int getOffset(long& min, long& max, long& value);
    int setUSBBandwidth(long value);
    int getUSBBandwidth(long& min, long& max, long& value);
    int setLensHeaterPowerPerc(long value);
    int getLensHeaterPowerPerc(long& min, long& max, long& value);
    int setFanPower(long value);
    int getFanPower(long& min, long& max, long& value);

    int setWB_R(long value, bool isAuto);
    int getWB_R(long& min, long& max, long& value, bool& isAuto);
    int setWB_G(long value, bool isAuto);
    int getWB_G(long& min, long& max, long& value, bool& isAuto);
    int setWB_B(long value, bool isAuto);
    int getWB_B(long& min, long& max, long& value, bool& isAuto);

    int setFlip(long value);
    int getFlip(long& min, long& max, long& value);
    void getFlip(std::string& text) const;

    int setHardwareBinOn(bool on);
    int getHardwareBinOn(bool& on);
    int setPixelBinMode(bool sum);
    int getPixelBinMode(bool& sum);
    int setMonoBin(bool on);
    int getMonoBin(bool& on);

    int getGainAdu(double& min, double& max, double& value);

    int setCoolerTemperature(bool on, double setPoint);
    int setCoolerState(bool on);
    int getTemperture(double& temperature, double& coolerPower, double& setPoint, bool& coolerOn);
    double getCoolerSetTemp() const { return coolerSetTemp; }

    int RelayActivate(int east, int west, int north, int south, bool wait, bool abort);
    bool isPulseGuiding();

    // Gain presets.
    void buildGainList();
    void rebuildGainList();
    int getNbGainInList() const { return gainPresetCount; }
    std::string getGainLabelFromListAtIndex(unsigned index) const;
    int getGainFromListAtIndex(unsigned index) const;

  private:
    bool hasControl(_VRSConfig config) const;
    // Calls `visit` with each listed camera's properties until it returns false.
    void forEachListed(const std::function<bool(const _VRSCameraProperties&)>& visit);
    // What the public calls of the same meaning answer, as results: the wrapper's own
    // calls use these, and the public ones hand the driver their codes.
    PluginResult findCamera(int& id, const std::string& serial);
    PluginResult selectSensorMode(int index);
    PluginResult applyBin(int bin);
    PluginResult readRegion(int& x, int& y, int& width, int& height);
    PluginResult resetRegion();
    PluginResult setIntControl(_VRSConfig config, long& cache, long value);
    PluginResult getIntControl(_VRSConfig config, long& min, long& max, long& value);
    PluginResult setWhiteBalance(_VRSConfig config, long& cache, bool& cacheAuto, long value, bool isAuto);
    PluginResult getWhiteBalance(_VRSConfig config, long& min, long& max, long& value, bool& isAuto);
    PluginResult setBoolControl(_VRSConfig config, bool& cache, bool value);
    PluginResult getBoolControl(_VRSConfig config, bool& value);
    bool switchRelay(_VRSConfig direction, bool on);
    PluginResult closeAfterFailure();
    bool readFrame(unsigned char* target, long size);
    PluginResult programRegion(const vrs::client::Region& wanted);
    // Whether the last SDK call succeeded, as a wrapper result.
    static PluginResult commandResult(_VRSErrorCode sdk) {
        return sdk == VRS_OK ? PluginResult::Ok : PluginResult::CommandFailed;
    }
    bool flippedHorizontally() const { return flip == 1 || flip == 3; }
    bool flippedVertically() const { return flip == 2 || flip == 3; }

    bool useStoredSettings = false;
    int cameraCount = 0;
    int sdkCameraId = 0;
    std::string cameraName;
    std::string cameraSerial;
    _VRSCameraProperties properties{};
    int imageFormat = VRS_RAW16;
    std::vector<_VRSSensorModeInfo> sensorModes;
    int sensorMode = 0;
    int sensorModeCount = 0;
    int configCount = 0;
    std::vector<_VRSConfigAttributes> configAttributes;
    std::vector<std::string> gainLabels;
    std::vector<int> gainValues;
    int gainPresetCount = VALUE_NOT_AVAILABLE;
    long gain = VALUE_NOT_AVAILABLE_LONG;
    long wbRed = VALUE_NOT_AVAILABLE_LONG;
    bool wbRedAuto = false;
    long wbGreen = VALUE_NOT_AVAILABLE_LONG;
    bool wbGreenAuto = false;
    long wbBlue = VALUE_NOT_AVAILABLE_LONG;
    bool wbBlueAuto = false;
    long flip = VALUE_NOT_AVAILABLE_LONG;
    long offset = VALUE_NOT_AVAILABLE_LONG;
    bool pixelBinSum = false;
    bool monoBin = false;
    long usbBandwidth = 100;
    long lensHeaterPower = VALUE_NOT_AVAILABLE_LONG;
    long fanPower = VALUE_NOT_AVAILABLE_LONG;
    double pixelSize = 0;
    int binCount = 1;
    int bins[8] = {};
    int currentBin = 1;
    bool hardwareBinAvailable = false;
    bool hardwareBinOn = false;
    bool connected = false;
    bool abortRequested = false;
    // Set with the format as the camera connects (8 for an 8-bit camera). Nothing
    // shifts samples by it: 16-bit frames reach the host as the camera sends them,
    // and 8-bit frames as bytes, with no 16-bit words to shift.
    int sampleShift = 0;
    double exposureDuration = 0;
    double exposureMax = 0;
    double exposureMin = 0;
    int roiX = -1, roiY = -1, roiWidth = -1, roiHeight = -1;
    vrs::client::Region subframe;        // handed to the host
    vrs::client::Region subframeBounds;  // all the camera reads at currentBin
    bool lensHeaterAvailable = false;
    double coolerSetTemp = 0;
    // These eight are read from the camera at connection; the HCG pair doubles as the default gain
    // and offset.
    int gainHDR = VALUE_NOT_AVAILABLE;
    int gainHCG = VALUE_NOT_AVAILABLE;
    int gainUnity = VALUE_NOT_AVAILABLE;
    int gainLowestReadNoise = VALUE_NOT_AVAILABLE;
    int offsetHDR = VALUE_NOT_AVAILABLE;
    int offsetHCG = VALUE_NOT_AVAILABLE;
    int offsetUnity = VALUE_NOT_AVAILABLE;
    int offsetLowestReadNoise = VALUE_NOT_AVAILABLE;
    // Empty until an asynchronous pulse switched a relay on: nothing to switch off before that.
    std::optional<_VRSConfig> lastGuideDirection;
    // Wall-clock start of the latest exposure, compared with the current time to tell whether it
    // can be over.
    timeval exposureStart{};
};
