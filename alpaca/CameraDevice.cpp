/*
 * Runs one camera through the VRS SDK: its session, region, exposures, controls and guide pulses.
 * An exposure is started on the caller's thread and finished on its own thread, which downloads
 * the frame and publishes it; a second thread ends guide pulses. controlMutex_ puts connecting,
 * disconnecting, starting and aborting in sequence, mutex_ guards the state and is released before
 * SDK calls, and guideMutex_ guards the pulses. mutex_ may be taken while one of the other two is
 * held, not the other way round.
 */
#include "CameraDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vrs::alpaca {

namespace {
// How often the exposure thread asks whether the frame is in; short against any
// exposure, long against the cost of the call.
constexpr auto kReadyPoll = std::chrono::milliseconds(5);
// The frame is in the camera's ring once ready; this only bounds a camera that fails.
constexpr int kDownloadTimeoutMs = 5000;

Outcome notConnected() {
    return Outcome::failure(AlpacaError::NotConnected, "the camera is not connected");
}
}  // namespace

CameraDevice::CameraDevice(int deviceNumber, const _VRSCameraProperties& properties)
    : deviceNumber_(deviceNumber), properties_(properties) {
    // Full frame until a client chooses a region; connect() sets the same again from fresh
    // properties.
    numX_ = properties.maxWidth;
    numY_ = properties.maxHeight;
}

CameraDevice::~CameraDevice() {
    // Ends a session still open, which joins its threads: destroying a std::thread that is still
    // joinable terminates the program.
    disconnect();
}

std::string CameraDevice::serial() const {
    std::lock_guard lock(mutex_);
    // strnlen() stops at the end of the array, so a serial that fills it without a terminator is
    // not read past.
    return std::string(properties_.serialNumber,
                       strnlen(properties_.serialNumber, sizeof properties_.serialNumber));
}

std::string CameraDevice::model() const {
    std::lock_guard lock(mutex_);
    return std::string(properties_.modelName, strnlen(properties_.modelName, sizeof properties_.modelName));
}

_VRSCameraProperties CameraDevice::properties() const {
    std::lock_guard lock(mutex_);
    return properties_;
}

// The object and its device number stay the same while the properties are replaced. With an
// unchanged identifier an open session goes on; with a new one the client has to connect again.
void CameraDevice::rebind(const _VRSCameraProperties& properties) {
    std::lock_guard lock(mutex_);
    // A camera that came back under another identifier was closed when it left.
    if (properties.cameraID != properties_.cameraID) connected_ = false;
    properties_ = properties;
    present_ = true;
}

void CameraDevice::markGone() {
    std::lock_guard lock(mutex_);
    present_ = false;
}

bool CameraDevice::present() const {
    std::lock_guard lock(mutex_);
    return present_;
}

bool CameraDevice::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

// Locks mutex_ itself, so callers use it before taking that lock. The answer can be outdated once
// it returns, which is why readConfig() and writeConfig() check again.
Outcome CameraDevice::requireConnected() const {
    std::lock_guard lock(mutex_);
    return connected_ ? Outcome::success() : notConnected();
}

// Connecting twice is a success that changes nothing. Otherwise the session state is set after
// every SDK step has succeeded, and a step that fails after the open closes the camera, so a later
// attempt starts from a closed one.
Outcome CameraDevice::connect() {
    std::lock_guard control(controlMutex_);
    int id;
    {
        std::lock_guard lock(mutex_);
        if (connected_) return Outcome::success();
        id = properties_.cameraID;
    }
    if (_VRSErrorCode rc = VRSOpenCamera(id); rc != VRS_OK) return Outcome::driver(rc, "VRSOpenCamera");
    if (_VRSErrorCode rc = VRSInitCamera(id); rc != VRS_OK) {
        VRSCloseCamera(id);
        return Outcome::driver(rc, "VRSInitCamera");
    }
    _VRSCameraProperties p{};
    VRSGetCameraPropertiesByID(id, &p);
    // The deepest raw format the camera has: the pixels as the sensor read them.
    _VRSImageFormat format = VRS_RAW8;
    // The list ends at VRS_FORMAT_END. RAW8 stands unless RAW16 appears before that mark, wherever
    // it is in the list.
    for (const _VRSImageFormat f : p.imageFormats) {
        if (f == VRS_FORMAT_END) break;
        if (f == VRS_RAW16) format = f;
    }
    if (_VRSErrorCode rc = VRSSetImageFormat(id, format); rc != VRS_OK) {
        VRSCloseCamera(id);
        return Outcome::driver(rc, "VRSSetImageFormat");
    }
    {
        // Published under one lock, so another thread sees either the old session or the complete
        // new one. sequence_ is not reset, so frame numbers keep rising across sessions and a
        // waiter's last number stays meaningful.
        std::lock_guard lock(mutex_);
        properties_ = p;
        format_ = format;
        connected_ = true;
        state_ = CameraState::Idle;
        bin_ = 1;
        startX_ = startY_ = 0;
        numX_ = p.maxWidth;
        numY_ = p.maxHeight;
        // A new session: nothing of the last one is there to download.
        frame_.reset();
        frameReady_ = false;
        exposed_ = false;
    }
    {
        std::lock_guard lock(guideMutex_);
        // stopGuiding() leaves the flag set; a guide thread started without clearing it would
        // return at once.
        guideStop_ = false;
        northSouth_ = eastWest_ = Pulse{};
    }
    if (p.hasST4Port == VRS_TRUE) guider_ = std::thread([this] { guideLoop(); });
    return Outcome::success();
}

Outcome CameraDevice::disconnect() {
    std::lock_guard control(controlMutex_);
    int id;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return Outcome::success();
        id = properties_.cameraID;
    }
    // The order matters. abort_ comes first, so the exposure thread takes the stopped capture for
    // an abort and not an error. Both threads are joined before the camera closes, because they
    // still call the SDK. connected_ is cleared last, because the guide thread switches its relays
    // off through writeConfig(), which refuses once it is false.
    abort_ = true;
    VRSStopExposure(id);
    joinExposure();
    stopGuiding();
    VRSCloseCamera(id);
    std::lock_guard lock(mutex_);
    connected_ = false;
    state_ = CameraState::Idle;
    return Outcome::success();
}

// Called with controlMutex_ held and mutex_ free: runExposure() needs mutex_ to finish, so joining
// under it would hang. A thread that has already finished is still joinable and is collected here
// as well.
void CameraDevice::joinExposure() {
    if (exposure_.joinable()) exposure_.join();
}

// Binning and region.

int CameraDevice::maxBin() const {
    std::lock_guard lock(mutex_);
    // Starting from 1 keeps the result usable as a bin even if the table held nothing larger.
    int most = 1;
    for (const int b : properties_.bins) most = std::max(most, b);
    return most;
}

// Stores the bin without adjusting the region, whose numbers count binned pixels. On a 4000x3000
// sensor, going to bin 2 with NumX still 4000 makes startExposure() refuse, as the limit is then
// 2000x1500.
Outcome CameraDevice::setBin(int bin) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    std::lock_guard lock(mutex_);
    // The test for at least 1 keeps out a 0 that might match an entry of the table;
    // startExposure() divides by this value.
    const bool offered = bin >= 1 && std::find(std::begin(properties_.bins), std::end(properties_.bins),
                                               bin) != std::end(properties_.bins);
    if (!offered)
        return Outcome::failure(AlpacaError::InvalidValue,
                                "the camera does not bin by " + std::to_string(bin));
    bin_ = bin;
    return Outcome::success();
}

int CameraDevice::bin() const {
    std::lock_guard lock(mutex_);
    return bin_;
}

// The four region setters check just the lower limit. Whether the region fits depends on bin,
// start and size together, which a client may set in any order, so startExposure() judges that.
Outcome CameraDevice::setStartX(int x) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (x < 0) return Outcome::failure(AlpacaError::InvalidValue, "StartX below 0");
    std::lock_guard lock(mutex_);
    startX_ = x;
    return Outcome::success();
}

Outcome CameraDevice::setStartY(int y) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (y < 0) return Outcome::failure(AlpacaError::InvalidValue, "StartY below 0");
    std::lock_guard lock(mutex_);
    startY_ = y;
    return Outcome::success();
}

Outcome CameraDevice::setNumX(int n) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (n < 1) return Outcome::failure(AlpacaError::InvalidValue, "NumX below 1");
    std::lock_guard lock(mutex_);
    numX_ = n;
    return Outcome::success();
}

Outcome CameraDevice::setNumY(int n) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (n < 1) return Outcome::failure(AlpacaError::InvalidValue, "NumY below 1");
    std::lock_guard lock(mutex_);
    numY_ = n;
    return Outcome::success();
}

int CameraDevice::startX() const {
    std::lock_guard lock(mutex_);
    return startX_;
}
int CameraDevice::startY() const {
    std::lock_guard lock(mutex_);
    return startY_;
}
int CameraDevice::numX() const {
    std::lock_guard lock(mutex_);
    return numX_;
}
int CameraDevice::numY() const {
    std::lock_guard lock(mutex_);
    return numY_;
}

// Exposures.

Outcome CameraDevice::startExposure(double seconds, bool light) {
    // Held to the end, so no disconnect or second start can come between the checks and the launch
    // of the thread.
    std::lock_guard control(controlMutex_);
    int id, bin, x, y, w, h;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return notConnected();
        if (state_ == CameraState::Exposing || state_ == CameraState::Reading)
            return Outcome::failure(AlpacaError::InvalidOperation, "an exposure is already running");
        id = properties_.cameraID;
        bin = bin_;
        x = startX_, y = startY_, w = numX_, h = numY_;
        // Limits in binned pixels, rounded down: 4001 columns at bin 2 give 2000. StartX 1000 with
        // NumX 1000 then just fits, and 1001 does not. The sums are made in 64 bits because the
        // setters put no upper limit on the values.
        const int64_t width = properties_.maxWidth / bin, height = properties_.maxHeight / bin;
        if (int64_t(x) + w > width || int64_t(y) + h > height)
            return Outcome::failure(AlpacaError::InvalidValue,
                                    "the region " + std::to_string(x) + "," + std::to_string(y) + " " +
                                        std::to_string(w) + "x" + std::to_string(h) + " leaves the " +
                                        std::to_string(width) + "x" + std::to_string(height) +
                                        " binned sensor");
    }
    double min = 0, max = 0;
    // When the camera gives no range, this check is passed over and the one below still refuses a
    // negative duration.
    if (exposureRange(min, max) && (seconds < min || seconds > max))
        return Outcome::failure(AlpacaError::InvalidValue, "Duration " + std::to_string(seconds) +
                                                               " s is outside " + std::to_string(min) +
                                                               " to " + std::to_string(max) + " s");
    if (seconds < 0) return Outcome::failure(AlpacaError::InvalidValue, "Duration below 0");
    // Collects the previous thread, since assigning to a joinable std::thread would terminate the
    // program. The wait is short: the state checked above shows that thread has nothing left to
    // download.
    joinExposure();
    // The stored bin and region reach the camera here and not in the setters, so setting them
    // during an exposure does not disturb the capture under way.
    if (_VRSErrorCode rc = VRSSetImageBin(id, bin); rc != VRS_OK)
        return Outcome::driver(rc, "VRSSetImageBin");
    if (_VRSErrorCode rc = VRSSetImageSize(id, w, h); rc != VRS_OK)
        return Outcome::driver(rc, "VRSSetImageSize");
    if (_VRSErrorCode rc = VRSSetImageStartPos(id, x, y); rc != VRS_OK)
        return Outcome::driver(rc, "VRSSetImageStartPos");
    _VRSConfigValue v{};
    v.floatValue = seconds;
    if (_VRSErrorCode rc = VRSSetConfig(id, VRS_EXP_SEC, v, VRS_FALSE); rc != VRS_OK)
        return Outcome::driver(rc, "VRSSetConfig(Exp)");
    // Still true after an abort or an earlier disconnect. It is cleared once the old thread is
    // gone and before the new one starts, which would otherwise give up on its first check.
    abort_ = false;
    const auto wallStart = std::chrono::system_clock::now();
    if (_VRSErrorCode rc = VRSStartExposure(id, VRS_TRUE); rc != VRS_OK)
        return Outcome::driver(rc, "VRSStartExposure");
    uint64_t sequence;
    {
        // Changed after the camera has accepted the start, so a failed start leaves the last frame
        // ready. The steady clock measures progress, unaffected by changes of the system time,
        // while the wall clock gives the start time reported to clients.
        std::lock_guard lock(mutex_);
        state_ = CameraState::Exposing;
        exposureStart_ = std::chrono::steady_clock::now();
        exposureSeconds_ = seconds;
        frameReady_ = false;
        lastStart_ = wallStart;
        lastDuration_ = seconds;
        exposed_ = true;
        sequence = ++sequence_;
    }
    exposure_ = std::thread([this, sequence, seconds, light] { runExposure(sequence, seconds, light); });
    return Outcome::success();
}

// Body of the exposure thread: waits for the frame, downloads it and publishes it. It takes mutex_
// but not controlMutex_, because a holder of controlMutex_ may be waiting in joinExposure() for it
// to end.
void CameraDevice::runExposure(uint64_t sequence, double seconds, bool light) {
    int id, bin, x, y;
    _VRSImageFormat format;
    std::chrono::system_clock::time_point start;
    {
        std::lock_guard lock(mutex_);
        id = properties_.cameraID;
        format = format_;
        bin = bin_;
        x = startX_;
        y = startY_;
        start = lastStart_;
    }
    // An abort ends in Idle, anything else in Error, which does not keep startExposure() from
    // trying again.
    auto fail = [&] {
        VRSStopExposure(id);
        std::lock_guard lock(mutex_);
        state_ = abort_ ? CameraState::Idle : CameraState::Error;
    };
    for (;;) {
        if (abort_) return fail();
        _VRSBool ready = VRS_FALSE;
        if (VRSImageReady(id, &ready) != VRS_OK) return fail();
        if (ready == VRS_TRUE) break;
        _VRSCameraState cs = VRS_STATE_EXPOSING;
        // A capture that ended without a frame will not send one.
        if (VRSGetCameraState(id, &cs) == VRS_OK && cs != VRS_STATE_EXPOSING) {
            // Asked a second time because the frame may have come in between the first question
            // and the state check; without this a good capture could be reported as failed.
            if (VRSImageReady(id, &ready) == VRS_OK && ready == VRS_TRUE) break;
            return fail();
        }
        std::this_thread::sleep_for(kReadyPoll);
    }
    {
        // Still counts as running for startExposure(), so no new capture begins during the
        // download.
        std::lock_guard lock(mutex_);
        state_ = CameraState::Reading;
    }
    int w = 0, h = 0;
    // The camera is asked for the size because NumX and NumY may have been set anew since the
    // start. Width, height and format have to be filled in before byteCount() can size the buffer.
    VRSGetImageSize(id, &w, &h);
    auto frame = std::make_shared<CapturedFrame>();
    frame->image.width = w;
    frame->image.height = h;
    frame->image.format = format;
    frame->image.data.resize(frame->image.byteCount());
    const _VRSErrorCode rc =
        VRSGetImageData(id, frame->image.data.data(), long(frame->image.data.size()), kDownloadTimeoutMs);
    VRSStopExposure(id);
    // An abort during the download discards the frame even if all its data arrived.
    if (rc != VRS_OK || abort_) {
        std::lock_guard lock(mutex_);
        state_ = abort_ ? CameraState::Idle : CameraState::Error;
        return;
    }
    // Completed before publication, since from then on readers on other threads hold the same
    // frame.
    frame->sequence = sequence;
    frame->duration = seconds;
    frame->start = start;
    frame->bin = bin;
    frame->startX = x;
    frame->startY = y;
    frame->light = light;
    {
        // Frame, ready flag and Idle change together, so whoever sees the exposure finished also
        // finds its image. A reader of the previous frame keeps that one through its own pointer.
        std::lock_guard lock(mutex_);
        frame_ = std::move(frame);
        frameReady_ = true;
        state_ = CameraState::Idle;
    }
    // Failed and aborted exposures return without this call, so waitFrame() then runs to its
    // timeout.
    frameArrived_.notify_all();
}

Outcome CameraDevice::abortExposure() {
    std::lock_guard control(controlMutex_);
    int id;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return notConnected();
        id = properties_.cameraID;
    }
    // Set before the stop, as in disconnect(), so the thread ends as aborted. With nothing running
    // this still succeeds, and it also clears an Error state. A frame published just before the
    // abort stays ready.
    abort_ = true;
    VRSStopExposure(id);
    joinExposure();
    std::lock_guard lock(mutex_);
    state_ = CameraState::Idle;
    return Outcome::success();
}

CameraState CameraDevice::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

bool CameraDevice::imageReady() const {
    std::lock_guard lock(mutex_);
    return frameReady_;
}

// Time elapsed over time asked, held at 99 until the frame is in: 3.5 s into a 10 s exposure gives
// 35, and a camera that is late stays at 99. Only a frame ready for download gives 100.
int CameraDevice::percentCompleted() const {
    std::lock_guard lock(mutex_);
    switch (state_) {
        case CameraState::Exposing: {
            // A zero-length exposure would otherwise divide by zero.
            if (exposureSeconds_ <= 0) return 99;
            const double done =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - exposureStart_).count() /
                exposureSeconds_;
            return std::clamp(int(done * 100), 0, 99);
        }
        case CameraState::Reading:
        case CameraState::Download:
            return 99;
        default:
            return frameReady_ ? 100 : 0;
    }
}

FramePtr CameraDevice::lastFrame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

// Waits for a frame numbered above after, releasing mutex_ meanwhile so the exposure thread can
// publish. On timeout it returns the latest frame all the same: with after at 7 and no newer frame
// that is number 7 again, or null if there is none, so callers compare the sequence.
FramePtr CameraDevice::waitFrame(uint64_t after, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    frameArrived_.wait_for(lock, timeout, [&] { return frame_ && frame_->sequence > after; });
    return frame_;
}

bool CameraDevice::lastExposure(std::chrono::system_clock::time_point& start, double& duration) const {
    std::lock_guard lock(mutex_);
    // Set when an exposure starts, so one that is running or was aborted counts too. On false the
    // outputs are left untouched.
    if (!exposed_) return false;
    start = lastStart_;
    duration = lastDuration_;
    return true;
}

// Controls.

std::optional<_VRSConfigAttributes> CameraDevice::attributes(_VRSConfig control) const {
    // Empty both without a connection and for a control the camera lacks. Callers that must tell
    // the two apart call requireConnected() first, which yields NotConnected instead of
    // NotImplemented.
    int id;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return std::nullopt;
        id = properties_.cameraID;
    }
    _VRSConfigAttributes a{};
    if (VRSGetConfigAttributesByConfigID(id, control, &a) != VRS_OK) return std::nullopt;
    return a;
}

Outcome CameraDevice::readConfig(_VRSConfig control, _VRSConfigValue& value) const {
    int id;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return notConnected();
        id = properties_.cameraID;
    }
    if (_VRSErrorCode rc = VRSGetConfig(id, control, &value, nullptr); rc != VRS_OK)
        return Outcome::driver(rc, "VRSGetConfig");
    return Outcome::success();
}

// Checks the connection itself because the guide thread calls it directly. It takes mutex_
// briefly, also while that thread holds guideMutex_.
Outcome CameraDevice::writeConfig(_VRSConfig control, _VRSConfigValue value) {
    int id;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return notConnected();
        id = properties_.cameraID;
    }
    if (_VRSErrorCode rc = VRSSetConfig(id, control, value, VRS_FALSE); rc != VRS_OK)
        return Outcome::driver(rc, "VRSSetConfig");
    return Outcome::success();
}

namespace {
Outcome notOffered(const char* what) {
    return Outcome::failure(AlpacaError::NotImplemented, std::string("the camera has no ") + what);
}

// Checks an integer against the camera's own limits and calls write if it lies within them, both
// ends included. With limits 0 to 100, a gain of 100 is written and 101 is answered with
// InvalidValue and the limits. The caller's lambda does the writing, so this function needs no
// camera.
template <typename Read>
Outcome checkedInt(std::optional<_VRSConfigAttributes> a, int64_t value, const char* name, Read write) {
    if (!a) return notOffered(name);
    if (value < a->minValue.intValue || value > a->maxValue.intValue)
        return Outcome::failure(AlpacaError::InvalidValue, std::string(name) + " " + std::to_string(value) +
                                                               " is outside " +
                                                               std::to_string(a->minValue.intValue) + " to " +
                                                               std::to_string(a->maxValue.intValue));
    _VRSConfigValue v{};
    v.intValue = value;
    return write(v);
}
}  // namespace

// value is assigned even when the read fails, so callers look at the Outcome before using it. The
// other readers of this pattern behave alike.
Outcome CameraDevice::gain(int64_t& value) const {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (!attributes(VRS_GAIN)) return notOffered("gain");
    _VRSConfigValue v{};
    Outcome o = readConfig(VRS_GAIN, v);
    value = v.intValue;
    return o;
}

Outcome CameraDevice::setGain(int64_t value) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    return checkedInt(attributes(VRS_GAIN), value, "gain",
                      [&](_VRSConfigValue v) { return writeConfig(VRS_GAIN, v); });
}

std::optional<CameraDevice::Range> CameraDevice::gainRange() const {
    const auto a = attributes(VRS_GAIN);
    if (!a) return std::nullopt;
    return Range{a->minValue.intValue, a->maxValue.intValue};
}

Outcome CameraDevice::offset(int64_t& value) const {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (!attributes(VRS_OFFSET)) return notOffered("offset");
    _VRSConfigValue v{};
    Outcome o = readConfig(VRS_OFFSET, v);
    value = v.intValue;
    return o;
}

Outcome CameraDevice::setOffset(int64_t value) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    return checkedInt(attributes(VRS_OFFSET), value, "offset",
                      [&](_VRSConfigValue v) { return writeConfig(VRS_OFFSET, v); });
}

std::optional<CameraDevice::Range> CameraDevice::offsetRange() const {
    const auto a = attributes(VRS_OFFSET);
    if (!a) return std::nullopt;
    return Range{a->minValue.intValue, a->maxValue.intValue};
}

// Limits in seconds. On false min and max keep the caller's values, so the result has to be tested
// before they are used.
bool CameraDevice::exposureRange(double& min, double& max) const {
    const auto a = attributes(VRS_EXP_SEC);
    if (!a) return false;
    min = a->minValue.floatValue;
    max = a->maxValue.floatValue;
    return true;
}

Outcome CameraDevice::temperature(double& celsius) const {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (!attributes(VRS_TEMPERATURE)) return notOffered("temperature sensor");
    _VRSConfigValue v{};
    Outcome o = readConfig(VRS_TEMPERATURE, v);
    celsius = v.floatValue;
    return o;
}

Outcome CameraDevice::coolerOn(bool& on) const {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (!attributes(VRS_COOLER_ON)) return notOffered("cooler");
    _VRSConfigValue v{};
    Outcome o = readConfig(VRS_COOLER_ON, v);
    on = v.boolValue == VRS_TRUE;
    return o;
}

Outcome CameraDevice::setCoolerOn(bool on) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    // An on/off control has no range to check, so its presence is enough.
    if (!attributes(VRS_COOLER_ON)) return notOffered("cooler");
    _VRSConfigValue v{};
    v.boolValue = on ? VRS_TRUE : VRS_FALSE;
    return writeConfig(VRS_COOLER_ON, v);
}

Outcome CameraDevice::coolerPower(double& percent) const {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (!attributes(VRS_COOL_POWER_PERC)) return notOffered("cooler");
    _VRSConfigValue v{};
    Outcome o = readConfig(VRS_COOL_POWER_PERC, v);
    // Clamped, so a client gets a percentage whatever the camera reports.
    percent = std::clamp(double(v.intValue), 0.0, 100.0);
    return o;
}

Outcome CameraDevice::setPoint(double& celsius) const {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (!attributes(VRS_TARGET_TEMP)) return notOffered("cooler");
    _VRSConfigValue v{};
    Outcome o = readConfig(VRS_TARGET_TEMP, v);
    // The target is read from the integer field, unlike the measured temperature, which comes as a
    // floating-point value.
    celsius = double(v.intValue);
    return o;
}

Outcome CameraDevice::setSetPoint(double celsius) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    // The camera regulates to whole degrees.
    return checkedInt(attributes(VRS_TARGET_TEMP), std::llround(celsius), "set point",
                      [&](_VRSConfigValue v) { return writeConfig(VRS_TARGET_TEMP, v); });
}

Outcome CameraDevice::electronsPerAdu(double& value) const {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    if (!attributes(VRS_E_PER_ADU)) return notOffered("gain figure");
    _VRSConfigValue v{};
    Outcome o = readConfig(VRS_E_PER_ADU, v);
    value = v.floatValue;
    return o;
}

std::vector<std::string> CameraDevice::readoutModes() const {
    int id;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return {};
        id = properties_.cameraID;
    }
    int count = 0;
    std::vector<std::string> modes;
    if (VRSGetSensorModeCount(id, &count) == VRS_OK) {
        for (int i = 0; i < count; ++i) {
            _VRSSensorModeInfo info{};
            // Stops at the first failure instead of skipping the entry, so a name's place in the
            // list remains the index the SDK uses for that mode.
            if (VRSGetSensorModeInfo(id, i, &info) != VRS_OK) break;
            modes.emplace_back(info.name, strnlen(info.name, sizeof info.name));
        }
    }
    // A sensor without modes reads out one way.
    if (modes.empty()) modes.emplace_back("Normal");
    return modes;
}

Outcome CameraDevice::readoutMode(int& index) const {
    int id;
    {
        std::lock_guard lock(mutex_);
        if (!connected_) return notConnected();
        id = properties_.cameraID;
    }
    int count = 0;
    index = 0;
    // Index 0 then matches the single "Normal" entry that readoutModes() supplies.
    if (VRSGetSensorModeCount(id, &count) != VRS_OK || count == 0) return Outcome::success();
    if (_VRSErrorCode rc = VRSGetSensorMode(id, &index); rc != VRS_OK)
        return Outcome::driver(rc, "VRSGetSensorMode");
    return Outcome::success();
}

Outcome CameraDevice::setReadoutMode(int index) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    const auto modes = readoutModes();
    // The sign is tested first because a negative index converted to size_t would become a huge
    // number.
    if (index < 0 || size_t(index) >= modes.size())
        return Outcome::failure(AlpacaError::InvalidValue, "ReadoutMode " + std::to_string(index) +
                                                               " is not one of the " +
                                                               std::to_string(modes.size()) + " modes");
    int id, count = 0;
    {
        std::lock_guard lock(mutex_);
        id = properties_.cameraID;
    }
    // With no modes in the sensor, index 0 for "Normal" has passed the check above and there is
    // nothing to send.
    if (VRSGetSensorModeCount(id, &count) != VRS_OK || count == 0) return Outcome::success();
    if (_VRSErrorCode rc = VRSSetSensorMode(id, index); rc != VRS_OK)
        return Outcome::driver(rc, "VRSSetSensorMode");
    return Outcome::success();
}

int CameraDevice::maxAdu() const {
    std::lock_guard lock(mutex_);
    // 16-bit frames carry the ADC's values in the high bits.
    return format_ == VRS_RAW16 ? 65535 : 255;
}

// Guiding: a pulse switches the relay on here and the guide thread switches it off at
// its deadline; a new pulse on an axis replaces the one running there.

Outcome CameraDevice::pulseGuide(GuideDirection direction, int milliseconds) {
    if (Outcome c = requireConnected(); !c.ok()) return c;
    {
        std::lock_guard lock(mutex_);
        if (properties_.hasST4Port != VRS_TRUE) return notOffered("guide port");
    }
    if (milliseconds < 0) return Outcome::failure(AlpacaError::InvalidValue, "Duration below 0");
    // Indexed by direction, with the two relays of an axis side by side. The exclusive or with 1
    // below swaps neighbours, 0 with 1 and 2 with 3, so the table's order has to be kept along
    // with the values of GuideDirection.
    static const _VRSConfig relays[4] = {VRS_GUIDE_NORTH, VRS_GUIDE_SOUTH, VRS_GUIDE_EAST, VRS_GUIDE_WEST};
    const int d = static_cast<int>(direction);
    if (d < 0 || d > 3) return Outcome::failure(AlpacaError::InvalidValue, "Direction " + std::to_string(d));
    const bool northSouth = d < 2;
    const _VRSConfig relay = relays[d], opposite = relays[d ^ 1];
    _VRSConfigValue off{}, on{};
    off.boolValue = VRS_FALSE;
    on.boolValue = VRS_TRUE;
    // Held across the relay writes, so the guide thread cannot act on the old deadline halfway
    // through the change.
    std::lock_guard lock(guideMutex_);
    Pulse& axis = northSouth ? northSouth_ : eastWest_;
    // The running relay and the opposite one go off before the new one comes on, so the camera is
    // not told to move both ways on one axis.
    if (axis.active) writeConfig(axis.relay, off);
    writeConfig(opposite, off);
    // Cleared before the new relay is tried, so a failed write does not leave the axis reported as
    // guiding.
    axis.active = false;
    // A zero duration therefore ends the pulse running on that axis.
    if (milliseconds == 0) return Outcome::success();
    if (Outcome o = writeConfig(relay, on); !o.ok()) return o;
    // The time counts from after the relay has been switched on.
    axis = Pulse{relay, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds), true};
    // The guide thread may be waiting without a deadline or for a later one and has to work out
    // its wait again.
    guideChanged_.notify_all();
    return Outcome::success();
}

bool CameraDevice::pulseGuiding() const {
    std::lock_guard lock(guideMutex_);
    return northSouth_.active || eastWest_.active;
}

void CameraDevice::guideLoop() {
    std::unique_lock lock(guideMutex_);
    _VRSConfigValue off{};
    off.boolValue = VRS_FALSE;
    // Each round ends the pulses that are due and sleeps until the nearest remaining deadline.
    // With 200 ms left on one axis and 500 on the other, it wakes at 200, switches the first off,
    // then waits the other 300. A wake-up without cause does no harm, as the deadlines are
    // examined afresh. Waiting releases guideMutex_, which lets pulseGuide() in.
    while (!guideStop_) {
        auto next = std::chrono::steady_clock::time_point::max();
        for (Pulse* p : {&northSouth_, &eastWest_}) {
            if (!p->active) continue;
            if (p->until <= std::chrono::steady_clock::now()) {
                writeConfig(p->relay, off);
                p->active = false;
            } else {
                next = std::min(next, p->until);
            }
        }
        // The maximum stands for no pulse running: then there is no deadline, and a notification
        // ends the wait.
        if (next == std::chrono::steady_clock::time_point::max())
            guideChanged_.wait(lock);
        else
            guideChanged_.wait_until(lock, next);
    }
    // Pulses cut short by a disconnect are ended here, or their relays would stay on with no
    // thread left to release them.
    for (Pulse* p : {&northSouth_, &eastWest_})
        if (p->active) writeConfig(p->relay, off), p->active = false;
}

// The flag is set under the lock so the notification cannot fall between the loop's check and its
// wait and be lost. The lock is released before the join because the loop needs it to finish. A
// camera without a guide port has no thread to join.
void CameraDevice::stopGuiding() {
    {
        std::lock_guard lock(guideMutex_);
        guideStop_ = true;
    }
    guideChanged_.notify_all();
    if (guider_.joinable()) guider_.join();
}

}  // namespace vrs::alpaca
