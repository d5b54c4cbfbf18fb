// One attached camera as an INDI CCD device. Everything it does to the camera goes
// through the public calls; the INDI base class owns the standard properties, the
// frame buffer, FITS writing and uploads.
#pragma once

#include <indiccd.h>
#include <inditimer.h>

#include <optional>
#include <string>
#include <vector>

#include "CameraControls.h"
#include "CameraListing.h"
#include "ExactRegion.h"
#include "FrameRecord.h"
#include "ReachTracker.h"
#include "VideoPump.h"

namespace vrs::indi {

class VarenstarCcd : public INDI::CCD {
  public:
    explicit VarenstarCcd(const ListedCamera& camera);
    ~VarenstarCcd() override;

    const char* getDefaultName() override;
    bool initProperties() override;
    bool updateProperties() override;
    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) override;

  protected:
    bool Connect() override;
    bool Disconnect() override;
    void TimerHit() override;

    bool StartExposure(float duration) override;
    bool AbortExposure() override;
    bool UpdateCCDFrame(int x, int y, int w, int h) override;
    bool UpdateCCDBin(int hor, int ver) override;
    bool SetCaptureFormat(uint8_t index) override;
    int SetTemperature(double temperature) override;
    bool StartStreaming() override;
    bool StopStreaming() override;

    IPState GuideNorth(uint32_t ms) override;
    IPState GuideSouth(uint32_t ms) override;
    IPState GuideEast(uint32_t ms) override;
    IPState GuideWest(uint32_t ms) override;

    void addFITSKeywords(INDI::CCDChip* targetChip) override;
    bool saveConfigItems(FILE* fp) override;

  private:
    struct Pulse {
        INDI::Timer timer;
        _VRSConfig running = VRS_GUIDE_NORTH;
    };

    // What the driver restores on a camera that left the bus and came back.
    struct KeptSettings {
        bool coolerOn = false;
        std::optional<double> setPoint;
        std::optional<double> gain, offset;
        int x = 0, y = 0, width = 0, height = 0, bin = 1;
    };

    // Open, initialise and set the capture format: what connecting and a camera's
    // return share. The failing call's name in `call`.
    _VRSErrorCode openCamera(const char*& call);
    // The identifier the camera with this device's serial has in a fresh listing, or -1.
    int findBySerial() const;
    bool holdsOurCamera(int id) const;
    void useCamera(int id);
    // True when `rc` says the camera has left the bus; the departure is then handled once.
    bool noteDeparture(_VRSErrorCode rc);
    void departed();
    void lookForReturn();
    std::string restore(const KeptSettings& kept);

    bool refuseWhileStreaming(const char* what);
    bool logFailure(const char* call, _VRSErrorCode rc);
    void setupControls();
    void defineControls();
    void deleteControls();
    void pollExposure();
    void readoutFrame();
    void pollStatus();
    void updateFrameBuffer();
    void publishPattern(const FrameRecord& record);
    bool reportsTemperature() const;
    void refreshSt4();
    IPState pulse(Pulse& axis, _VRSConfig direction, _VRSConfig opposite, uint32_t ms, INDI_EQ_AXIS eqAxis);
    bool applyFlip();
    bool fillNumberFromControl(INDI::PropertyNumber& property, _VRSConfig control);
    bool setIntFromProperty(INDI::PropertyNumber& property, _VRSConfig control, double values[],
                            char* names[], int n);

    const _VRSCameraProperties properties_;
    const std::string deviceName_;
    const std::string serial_;
    int cameraId_;  // -1 while the camera is off the bus
    CameraControls controls_;
    std::vector<_VRSImageFormat> formats_;  // the capture formats in CCD_CAPTURE_FORMAT's order
    _VRSImageFormat format_ = VRS_RAW16;
    int pollTimer_ = -1;

    // The region handed to clients, and the smallest the camera reads that holds it.
    client::Region wanted_;
    client::Region read_;
    FrameRecord record_;  // of the exposure in flight or last taken
    // Of the set point in force while the cooler regulates, with the clock it counts by.
    std::optional<client::ReachTracker> reach_;
    int reachTarget_ = 0;
    double reachStart_ = 0;
    bool setPointOutOfReach_ = false;

    INDI::Timer exposureTimer_;
    INDI::ElapsedTimer exposureClock_;
    double exposureSeconds_ = 0;
    bool exposing_ = false;
    std::optional<double> setPoint_;  // the last one asked for
    bool away_ = false;               // connected, but the camera left the bus
    KeptSettings kept_;

    // Destroyed before the members above it and before the INDI base, and its destructor joins the
    // thread, so those outlive the last sink call.
    VideoPump video_;

    // One Pulse per axis, so a north pulse and an east pulse can overlap, while north and south
    // share a timer.
    Pulse northSouth_;
    Pulse eastWest_;

    INDI::PropertyNumber gainNP_{1};
    INDI::PropertyNumber offsetNP_{1};
    INDI::PropertySwitch presetSP_{4};
    INDI::PropertySwitch coolerSP_{2};
    INDI::PropertyNumber coolerPowerNP_{1};
    INDI::PropertyNumber fanNP_{1};
    INDI::PropertyNumber heaterNP_{1};
    INDI::PropertyLight heaterLP_{1};
    INDI::PropertyNumber bandwidthNP_{1};
    INDI::PropertySwitch flipSP_{2};
    // Starts without switches because the number of modes differs by camera; it must be resized
    // before a switch is filled.
    INDI::PropertySwitch sensorModeSP_{0};
    INDI::PropertyLight st4LP_{4};
};

}  // namespace vrs::indi
