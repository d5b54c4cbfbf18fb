// One attached camera as a network device, over the public calls only. The region,
// binning and exposure a client sets are kept here and given to the camera when an
// exposure starts, as network clients expect; gain, offset, cooler and readout mode
// go to the camera at once. An exposure runs on a thread of its own, which downloads
// the frame into memory; downloads then read that copy, never the camera.
//
// Locks, in the order they nest: `controlMutex_` makes connecting, disconnecting,
// starting and aborting one at a time, so the exposure thread is joined by one caller
// only; `mutex_` guards the state below it and is never held across a wait for a
// frame, so status reads stay quick while an exposure runs. `guideMutex_` guards the
// pulse deadlines and is taken before `mutex_` when both are (a relay is switched
// while the pulse's deadline is changed).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AlpacaError.h"
#include "CapturedFrame.h"
#include "VRSApi.h"

namespace vrs::alpaca {

// The camera's state as network clients number it.
enum class CameraState : int { Idle = 0, Waiting = 1, Exposing = 2, Reading = 3, Download = 4, Error = 5 };

enum class GuideDirection : int { North = 0, South = 1, East = 2, West = 3 };

class CameraDevice {
  public:
    struct Range {
        int64_t min = 0;
        int64_t max = 0;
    };

    CameraDevice(int deviceNumber, const _VRSCameraProperties& properties);
    ~CameraDevice();
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    int deviceNumber() const { return deviceNumber_; }
    std::string serial() const;
    std::string model() const;
    _VRSCameraProperties properties() const;
    // After a re-enumeration: the camera's identifier now, or that it is gone.
    void rebind(const _VRSCameraProperties& properties);
    void markGone();
    bool present() const;

    Outcome connect();
    Outcome disconnect();
    bool connected() const;

    // Settings kept until the next exposure; each checks its value.
    Outcome setBin(int bin);
    int bin() const;
    int maxBin() const;
    Outcome setStartX(int x);
    Outcome setStartY(int y);
    Outcome setNumX(int n);
    Outcome setNumY(int n);
    int startX() const;
    int startY() const;
    int numX() const;
    int numY() const;

    Outcome startExposure(double seconds, bool light);
    Outcome abortExposure();
    CameraState state() const;
    bool imageReady() const;
    int percentCompleted() const;
    // The last finished frame, empty before the first.
    FramePtr lastFrame() const;
    // When and how long the last exposure started; false before the first.
    bool lastExposure(std::chrono::system_clock::time_point& start, double& duration) const;
    // Waits at most `timeout` for a frame newer than `after`; the newest frame then.
    FramePtr waitFrame(uint64_t after, std::chrono::milliseconds timeout) const;

    // Controls on the camera. Getters give the SDK's failure as a driver error.
    Outcome gain(int64_t& value) const;
    Outcome setGain(int64_t value);
    std::optional<Range> gainRange() const;
    Outcome offset(int64_t& value) const;
    Outcome setOffset(int64_t value);
    std::optional<Range> offsetRange() const;
    bool exposureRange(double& min, double& max) const;
    Outcome temperature(double& celsius) const;
    Outcome coolerOn(bool& on) const;
    Outcome setCoolerOn(bool on);
    Outcome coolerPower(double& percent) const;
    Outcome setPoint(double& celsius) const;
    Outcome setSetPoint(double celsius);
    Outcome electronsPerAdu(double& value) const;
    std::vector<std::string> readoutModes() const;
    Outcome readoutMode(int& index) const;
    Outcome setReadoutMode(int index);
    int maxAdu() const;

    Outcome pulseGuide(GuideDirection direction, int milliseconds);
    bool pulseGuiding() const;

  private:
    struct Pulse {
        _VRSConfig relay = VRS_GUIDE_NORTH;
        std::chrono::steady_clock::time_point until;
        bool active = false;
    };

    Outcome requireConnected() const;
    std::optional<_VRSConfigAttributes> attributes(_VRSConfig control) const;
    Outcome readConfig(_VRSConfig control, _VRSConfigValue& value) const;
    Outcome writeConfig(_VRSConfig control, _VRSConfigValue value);
    void runExposure(uint64_t sequence, double seconds, bool light);
    void joinExposure();
    void guideLoop();
    void stopGuiding();

    const int deviceNumber_;

    std::mutex controlMutex_;
    mutable std::mutex mutex_;
    mutable std::condition_variable frameArrived_;
    _VRSCameraProperties properties_;
    bool present_ = true;
    bool connected_ = false;
    _VRSImageFormat format_ = VRS_RAW16;
    int bin_ = 1;
    int startX_ = 0, startY_ = 0, numX_ = 0, numY_ = 0;
    CameraState state_ = CameraState::Idle;
    std::chrono::steady_clock::time_point exposureStart_;
    double exposureSeconds_ = 0;
    uint64_t sequence_ = 0;
    std::chrono::system_clock::time_point lastStart_;
    double lastDuration_ = 0;
    bool exposed_ = false;  // since the camera was connected
    FramePtr frame_;
    bool frameReady_ = false;  // the last exposure's frame, not an older one
    std::thread exposure_;
    std::atomic<bool> abort_{false};

    mutable std::mutex guideMutex_;
    std::condition_variable guideChanged_;
    Pulse northSouth_, eastWest_;
    bool guideStop_ = false;
    std::thread guider_;
};

}  // namespace vrs::alpaca
