/*
 * Emulates a USB camera's device side: control() answers vendor requests out of controller,
 * sensor, FPGA and flash state, and bulkIn() hands out the frames those registers describe. After
 * an answered control request the stream is started or stopped to match the new state, and a bulk
 * read begins a frame once its exposure is due and its picture rendered. That state is shared
 * under one mutex, which the request handlers and the Locked methods expect to be held already.
 * Wake callbacks kept for other threads are copied under the mutex and called after it is
 * released.
 */
#include "VirtualCamera.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "FlashRecord.h"

namespace vrs::sim {

namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kVendorIn = 0xC0;
constexpr uint8_t kBulkInEndpoint = 0x81;
constexpr uint16_t kRegFormat = 2, kRegExpMode = 3, kRegExpCtrl = 6, kRegImgSize = 12, kRegSenDrv = 20,
                   kRegExpTime = 32, kRegGpifPause = 36, kRegCooler = 37, kRegHeater = 38, kRegFan = 39;
// An exposure tick is 6.4 µs, so a register value of 15625 means 100 ms; a line clock is 50 ns.
constexpr std::chrono::nanoseconds kExposureTick{6400}, kLineClock{50};
// Frames sent in one run of the stream before it counts as video.
constexpr uint32_t kVideoFrames = 3;

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

enum class Direction { None, In, Out };

// The direction fixed here for a request code is what answer() holds the setup packet's type byte
// to; a code in neither list is stalled.
Direction directionOf(uint8_t request) {
    switch (request) {
        case 0xA2:
        case 0xA3:
        case 0xA4:
        case 0xA7:
        case 0xA8:
        case 0xB2:
        case 0xC2:
        case 0xD1:
        case 0xD3:
            return Direction::In;
        case 0xA0:
        case 0xA6:
        case 0xA9:
        case 0xAA:
        case 0xB0:
        case 0xB1:
        case 0xB3:
        case 0xC0:
        case 0xC1:
        case 0xD0:
        case 0xD2:
        case 0xE0:
            return Direction::Out;
        default:
            return Direction::None;
    }
}

ControlReply ack(std::vector<uint8_t> data = {}) {
    return {ControlReply::Status::Ack, std::move(data)};
}
ControlReply stallReply() {
    return {ControlReply::Status::Stall, {}};
}
ControlReply ackIf(bool ok) {
    return ok ? ack() : stallReply();
}
ControlReply readReply(std::optional<std::vector<uint8_t>> data) {
    return data ? ack(std::move(*data)) : stallReply();
}

// A given serial is cut to the controller's field size. Otherwise VS, four hex digits and ten
// decimal digits make 16 characters, which with the terminator fill the buffer: product id 0x1234
// gives VS12340000000001.
std::string serialFor(const CameraOptions& options) {
    if (!options.serial.empty()) return options.serial.substr(0, ControllerState::kSerialSize);
    char text[17];
    std::snprintf(text, sizeof text, "VS%04X0000000001", options.productId);
    return text;
}

}  // namespace

// Members are initialised in the order of their declaration, so options_ has to be declared before
// serial_ and model_, and those before the sensor model, controller and renderer built from them.
VirtualCamera::VirtualCamera(CameraOptions options)
    : options_(std::move(options)),
      serial_(serialFor(options_)),
      model_(ProductModel::of(options_.productId)),
      sensorModel_(SensorModel::forModel(model_)),
      controller_(options_.firmwareVersion, serial_),
      fpga_(options_.fpgaVersion),
      renderer_(model_, options_.seed, options_.noise),
      thermal_(ThermalModel::Parameters{.speed = options_.thermalSpeed}) {
    sensor_.setHoldRegister(sensorModel_->holdRegister());
    exposure_.setLinkNeedsReconnect(sensorModel_->linkNeedsReconnect());
    exposure_.setReconnectsNeeded(options_.linkReconnects);
    exposure_.setReadoutWaitsForLink(sensorModel_->readoutWaitsForLink());
    exposure_.setTriggerInput(options_.triggerInput && model_.hasTriggerInput);
    for (const BulkFaultSetting& f : options_.faults) bulkFaults_.set(f.kind, f.every);
    programFactoryFlash();
    // Stored after the factory images, so that the custom id's record is not overwritten by them.
    if (!options_.customId.empty()) {
        const auto record = FlashRecord::camId(options_.customId).bytes();
        flash_.store(FlashRecord::kCamIdAddress, record);
    }
}

// Only the options and the flash contents carry over; registers, counters and faults set at run
// time start afresh. The new camera needs no lock, since no other thread knows it yet.
std::shared_ptr<VirtualCamera> VirtualCamera::powerCycled() const {
    auto next = std::make_shared<VirtualCamera>(options_);
    std::lock_guard lock(mutex_);
    next->flash_.store(0, flash_.contents(0, kFlashSize));
    return next;
}

// What a camera leaves the factory with: controller firmware, the FPGA bitstream
// behind its 0xFF lead, and the camera-information block, each image a
// deterministic stand-in for the real one.
void VirtualCamera::programFactoryFlash() {
    // Each byte follows from its position and the firmware version, cut to 8 bits: with version 5,
    // byte 20 is 265 - 256 = 9. Different versions therefore give different images.
    std::vector<uint8_t> firmware(kFactoryFirmwareSize);
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = uint8_t(i * 13 + options_.firmwareVersion);
    flash_.store(0, firmware);

    std::vector<uint8_t> bitstream(kFactoryBitstreamSize, 0xFF);
    // The pattern starts after 256 bytes of 0xFF; its first byte is 256 × 7 + 1 = 1793, which is 1
    // in 8 bits.
    for (size_t i = 256; i < bitstream.size(); ++i) bitstream[i] = uint8_t(i * 7 + 1);
    flash_.store(FlashRecord::kFpgaDataAddress, bitstream);
    flash_.store(FlashRecord::kFpgaAddress, FlashRecord::fpga(uint32_t(bitstream.size())).bytes());

    const std::string info = cameraInformation();
    // The record stores the text's length and byte sum beside the text itself. At most 127
    // characters of at most 255 add up to 32385, so the 16-bit sum cannot wrap.
    uint16_t sum = 0;
    for (unsigned char c : info) sum = uint16_t(sum + c);
    flash_.store(FlashRecord::kCamInfoDataAddress,
                 std::span(reinterpret_cast<const uint8_t*>(info.data()), info.size()));
    flash_.store(FlashRecord::kCamInfoAddress, FlashRecord::camInfo(uint32_t(info.size()), sum).bytes());
}

std::string VirtualCamera::cameraInformation() const {
    char text[128];
    // A text too long for the buffer is cut to 127 characters. The temporary string made from the
    // name lives until the call is over.
    std::snprintf(text, sizeof text, "model=%s;pid=0x%04X;serial=%s", std::string(model_.name).c_str(),
                  options_.productId, serial_.c_str());
    return text;
}

UsbIdentity VirtualCamera::identity() const {
    UsbIdentity id;
    id.vendorId = kVendorId;
    id.productId = options_.productId;
    id.speed = options_.usb3 ? UsbSpeed::Super : UsbSpeed::High;
    id.manufacturer = "Varenstar";
    // Without the option the product string keeps the identity's default, while manufacturer and
    // serial are still given.
    if (options_.productString) id.product = std::string(model_.name);
    id.serial = serial_;
    return id;
}

// Handles one request from start to end under the mutex: bring the exposure up to date, choose
// between silence, stall and a real answer, let the faults alter the reply, then log what was
// exchanged.
ControlReply VirtualCamera::control(const SetupPacket& setup, std::span<const uint8_t> out) {
    std::lock_guard lock(mutex_);
    const bool in = (setup.bmRequestType & 0x80) != 0;
    // An exposure that ran out before this request is read out as things stood.
    exposure_.advance(sensorOperatingLocked(), ExposureControl::Clock::now());

    ControlReply reply;
    // Drawn before silence and stalls are looked at, so each request uses up one turn whatever its
    // outcome.
    const FaultInjector::HostileTurn turn = faults_.nextHostileTurn();
    if (faults_.silent()) {
        reply.status = ControlReply::Status::NoAnswer;
    } else if (faults_.stalls(setup.bRequest) || turn == FaultInjector::HostileTurn::Stall) {
        reply.status = ControlReply::Status::Stall;
    } else {
        reply = answer(setup, out);
        // A request that answer() stalled changes no phase, and one that a fault silenced or
        // stalled never gets this far.
        if (reply.status == ControlReply::Status::Ack) notePhaseLocked(setup);
        if (in && reply.status == ControlReply::Status::Ack) {
            faults_.shapeInReply(setup.bRequest, setup.wLength, reply.data);
            faults_.hostileReply(turn, setup.wLength, reply.data);
        }
        // The request may have changed the link, the FPGA's run state, the sensor's mode or the
        // streaming switch. The FPGA's link flag and the stream are brought into line before the
        // reply goes out, so the next request finds them settled.
        fpga_.setLinkUp(exposure_.linkUp());
        syncStreamLocked();
        // Large readouts are rendered ahead, while the exposure runs.
        const ReadoutSettings settings = sensorModel_->decode(sensor_, fpga_);
        if (!FrameRenderer::quick(settings) && settings.payloadBytes <= FrameStream::kMaxPayload)
            renderer_.prepare(settings);
    }
    // Only an acknowledged read carries data, and never more than the host asked for, even when a
    // fault has lengthened the reply.
    if (reply.status != ControlReply::Status::Ack || !in) reply.data.clear();
    if (reply.data.size() > setup.wLength) reply.data.resize(setup.wLength);

    // For a read the log keeps the reply after the faults and the cut, as the host gets it. For a
    // write it keeps the bytes the host sent, also when the request was stalled.
    ControlRecord record{setup, {}, reply.status};
    if (in)
        record.data = reply.data;
    else
        record.data.assign(out.begin(), out.end());
    log_.append(std::move(record));
    return reply;
}

// The type byte must match exactly: 0xA2 sent as 0x40 is stalled, as it is a read. The code's high
// four bits then pick the handler, with 0xE0 sharing the controller's.
ControlReply VirtualCamera::answer(const SetupPacket& setup, std::span<const uint8_t> out) {
    const Direction direction = directionOf(setup.bRequest);
    if (direction == Direction::None) return stallReply();
    if (setup.bmRequestType != (direction == Direction::In ? kVendorIn : kVendorOut)) return stallReply();

    switch (setup.bRequest & 0xF0) {
        case 0xA0:
        case 0xE0:
            return controllerRequest(setup);
        case 0xB0:
            return sensorRequest(setup, out);
        case 0xC0:
            return fpgaRequest(setup, out);
        case 0xD0:
            return flashRequest(setup, out);
        default:
            return stallReply();
    }
}

ControlReply VirtualCamera::controllerRequest(const SetupPacket& setup) {
    // Switch requests take 0 or 1 and stall on anything else, before any state changes.
    const bool switchValid = setup.wValue <= 1;
    const bool on = setup.wValue == 1;
    switch (setup.bRequest) {
        case 0xA0:
            if (!switchValid) return stallReply();
            controller_.setStreaming(on);
            return ack();
        case 0xA2:
            return ack({controller_.firmwareVersion()});
        case 0xA3: {
            const auto field = controller_.serialField();
            return ack({field.begin(), field.end()});
        }
        case 0xA4: {
            const auto block = controller_.statusBlock();
            return ack({block.begin(), block.end()});
        }
        case 0xA6:
            if (!switchValid || setup.wIndex > 0xFF) return stallReply();
            return ackIf(controller_.setSt4(static_cast<uint8_t>(setup.wIndex), on));
        case 0xA7:
            return ack({controller_.st4Mask()});
        case 0xA8:
            // The model is asked only when the host reads, and its value is rounded to tenths of a
            // degree: -7.25 °C becomes -73, as halves round away from zero. Temperatures fixed by
            // setTemperatures() are left alone.
            if (!temperaturesFixed_)
                controller_.setSensorTemperature(
                    static_cast<int16_t>(std::lround(thermal_.temperature(secondsNow()) * 10.0)));
            return ack(controller_.temperatureBlock(setup.wLength));
        case 0xA9:
            // The 16 bits are taken as a signed number, so 0xFF9C sets -100.
            controller_.setTargetTemperature(static_cast<int16_t>(setup.wValue));
            return ack();
        case 0xAA:
            if (!switchValid) return stallReply();
            controller_.setCooling(on);
            return ack();
        case 0xE0:
            controller_.reset();
            return ack();
        default:
            return stallReply();
    }
}

ControlReply VirtualCamera::sensorRequest(const SetupPacket& setup, std::span<const uint8_t> out) {
    switch (setup.bRequest) {
        case 0xB0:
            sensor_.write(setup.wIndex, setup.wValue);
            return ack();
        case 0xB1:
            return ackIf(sensor_.writeBytes(setup.wIndex, out));
        case 0xB2:
            // Reads go through the sensor model and not straight to the register file; an empty
            // result becomes a stall.
            return readReply(sensorModel_->read(sensor_, setup.wIndex, setup.wLength));
        case 0xB3:
            // The same write as 0xB0, with the register number moved by a fixed offset and kept to
            // 16 bits.
            sensor_.write(static_cast<uint16_t>(setup.wIndex + kSensorRegisterOffset), setup.wValue);
            return ack();
        default:
            return stallReply();
    }
}

ControlReply VirtualCamera::fpgaRequest(const SetupPacket& setup, std::span<const uint8_t> out) {
    switch (setup.bRequest) {
        case 0xC0:
            // The register takes one byte, so a larger wValue is stalled and not cut. The side
            // effects in fpgaWritten() follow only after the register file has accepted the write,
            // because they read the new state back from it.
            if (setup.wValue > 0xFF) return stallReply();
            if (!fpga_.writeByte(setup.wIndex, static_cast<uint8_t>(setup.wValue))) return stallReply();
            fpgaWritten(setup.wIndex, static_cast<uint8_t>(setup.wValue));
            return ack();
        case 0xC1:
            return ackIf(fpga_.writeBytes(setup.wIndex, out));
        case 0xC2:
            return readReply(fpga_.read(setup.wIndex, setup.wLength));
        default:
            return stallReply();
    }
}

ControlReply VirtualCamera::flashRequest(const SetupPacket& setup, std::span<const uint8_t> out) {
    // Program and read requests address whole pages through wIndex; widening first keeps the
    // product from being cut to 16 bits. The erase requests below pass wIndex on as a sector or
    // block number instead.
    const uint32_t pageAddress = uint32_t{setup.wIndex} * NorFlash::kPageSize;
    switch (setup.bRequest) {
        case 0xD0:
            return ackIf(flash_.program(pageAddress, out));
        case 0xD1:
            return readReply(flash_.read(pageAddress, setup.wLength));
        case 0xD2:
            if (setup.wValue == 1) return ackIf(flash_.eraseSector(setup.wIndex));
            if (setup.wValue == 0) return ackIf(flash_.eraseBlock(setup.wIndex));
            return stallReply();
        case 0xD3:
            return ack({flash_.pollStatus()});
        default:
            return stallReply();
    }
}

void VirtualCamera::onClaim(uint8_t) {
    phases_.reach(CameraPhase::Open);
}

void VirtualCamera::notePhaseLocked(const SetupPacket& setup) {
    const uint8_t r = setup.bRequest;
    if (r == 0xB0 || r == 0xB1 || r == 0xB3) phases_.reach(CameraPhase::Init);
    // FPGA register 6, bit 2: the sensor sleeps while the FPGA times a long exposure.
    if (r == 0xC0 && setup.wIndex == kRegExpCtrl && (setup.wValue & 0x04))
        phases_.reach(CameraPhase::LongExposure);
    // Cooling counts as begun either by a nonzero duty in the cooler register or by the
    // controller's own cooling switch.
    if ((r == 0xC0 && setup.wIndex == kRegCooler && setup.wValue != 0) || (r == 0xAA && setup.wValue == 1))
        phases_.reach(CameraPhase::Cooling);
}

// Only the controller is reset; sensor and FPGA registers keep their values. Since the streaming
// switch is one of the stream's conditions, the stream is checked again afterwards.
void VirtualCamera::onReset() {
    std::lock_guard lock(mutex_);
    controller_.reset();
    syncStreamLocked();
}

FrameFormat VirtualCamera::formatLocked() const {
    // Reads four registers with the lowest byte first: 0x40, 0x42, 0x0F, 0x00 give 0x000F4240,
    // which is 1000000.
    auto u32 = [this](uint16_t reg) {
        uint32_t v = 0;
        for (uint16_t i = 0; i < 4; ++i) v |= uint32_t{fpga_.value(uint16_t(reg + i))} << (8 * i);
        return v;
    };
    return {.words = u32(kRegImgSize + 4),
            .is16Bit = (fpga_.value(kRegFormat) & 0x80) != 0,
            .exposureTicks = u32(kRegExpTime)};
}

// A sensor with timing of its own decides alone; otherwise the timing is worked out from the FPGA
// registers. Callers ask for it anew each time, so a register change counts from the next call.
ExposureControl::Timing VirtualCamera::timingLocked() const {
    auto le = [this](uint16_t reg, unsigned bytes) {
        uint64_t v = 0;
        for (unsigned i = 0; i < bytes; ++i) v |= uint64_t{fpga_.value(uint16_t(reg + i))} << (8 * i);
        return v;
    };
    if (auto own = sensorModel_->ownTiming(sensor_)) {
        if (options_.unthrottled) own->framePeriod = {};
        return *own;
    }
    ExposureControl::Timing t;
    t.fpgaTimed = (fpga_.value(kRegExpMode) & 1) != 0;
    // Bit 1 has a meaning only together with bit 0: mode 3 sets both flags, mode 2 neither.
    t.shutter = t.fpgaTimed && (fpga_.value(kRegExpMode) & 2) != 0;
    t.exposure = kExposureTick * int64_t(le(kRegExpTime, 4));
    // The period is the product of two register fields in 50 ns clocks: 1000 × 2000 gives 2000000
    // clocks, or 100 ms. If either field is zero, the exposure time serves as the period.
    const int64_t lineTicks = int64_t(le(kRegSenDrv, 2) * le(kRegSenDrv + 2, 3));
    if (!options_.unthrottled) t.framePeriod = lineTicks ? kLineClock * lineTicks : t.exposure;
    return t;
}

bool VirtualCamera::sensorOperatingLocked() const {
    return sensorModel_->operating(sensor_);
}

// Carries out what a register write sets off beyond storing the value. It runs after the write, so
// fpga_ already shows the new state.
void VirtualCamera::fpgaWritten(uint16_t reg, uint8_t value) {
    const auto now = ExposureControl::Clock::now();
    if (reg == kRegCooler || reg == kRegHeater || reg == kRegFan)
        thermal_.setDrive(secondsNow(), fpga_.value(kRegCooler), fpga_.value(kRegFan),
                          fpga_.value(kRegHeater));
    // Waiters in awaitArmed() are woken on each change that can arm or disarm, and check the state
    // for themselves.
    if (reg == FpgaRegisterFile::kControl && !fpga_.running()) {
        // Stopped (or reset): the FPGA forgets an exposure armed for the trigger.
        exposure_.disarm();
        armedChanged_.notify_all();
    }
    if (reg == FpgaRegisterFile::kControl && value == FpgaRegisterFile::kControlReset) {
        exposure_.fpgaReset();
    } else if (reg == FpgaRegisterFile::kControl && value == FpgaRegisterFile::kControlSensorReset) {
        // The sensor's reset line: every register back to its power-on value, the
        // supplies on again after a power-down.
        sensor_ = SensorRegisterFile();
        // The whole register file was replaced, and with it the hold register set in the
        // constructor, so it has to be set again.
        sensor_.setHoldRegister(sensorModel_->holdRegister());
    } else if (reg == kRegExpCtrl) {
        // The count is taken before the write acts, so that exposureBeganLocked() can tell from a
        // difference whether this very write began an exposure.
        const unsigned released = exposure_.released();
        exposure_.control(value, sensorOperatingLocked(), timingLocked(), now);
        exposureBeganLocked(released);
        armedChanged_.notify_all();
    } else if (reg == FpgaRegisterFile::kReload && value == 1 && heldNumber_) {
        // The held frame replaces whatever was on its way.
        stream_.abandon();
        resendPending_ = true;
    }
}

void VirtualCamera::exposureBeganLocked(unsigned releasedBefore) {
    // An unchanged count means that the write or pulse began nothing, and the held frame stays
    // available for sending again.
    if (exposure_.released() == releasedBefore) return;
    // The frame memory holds the last exposure's frame, not this one's: a readout
    // lost to a dead link leaves nothing to send again.
    fpga_.setFrameHeld(false);
    heldNumber_.reset();
}

// Acts like the edge on the trigger input and tells the caller whether an armed exposure began.
// TriggerSource tallies that result.
bool VirtualCamera::pulseTrigger() {
    std::function<void()> wake;
    bool began = false;
    {
        std::lock_guard lock(mutex_);
        const unsigned released = exposure_.released();
        began = exposure_.pulse(sensorOperatingLocked(), timingLocked(), ExposureControl::Clock::now());
        exposureBeganLocked(released);
        armedChanged_.notify_all();
        // The callback is copied here and called after the block, because a wake that led straight
        // into bulkIn() would block on the mutex this thread still holds.
        if (began) wake = wake_;
    }
    // A transfer already waiting learns when the exposure's readout is due.
    if (wake) wake();
    return began;
}

bool VirtualCamera::armed() const {
    std::lock_guard lock(mutex_);
    return exposure_.armed();
}

// Returns at once when already armed, otherwise at the latest at the deadline with the state found
// then. An exposure armed and begun again before the waiter gets the mutex is not seen.
bool VirtualCamera::awaitArmed(PhaseSignal::Clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return armedChanged_.wait_until(lock, deadline, [this] { return exposure_.armed(); });
}

// The stream runs only while controller, FPGA and sensor all allow it. Just the changes act, so
// repeated calls in the same state neither restart the stream nor its exposure timing.
void VirtualCamera::syncStreamLocked() {
    const bool on = controller_.streaming() && fpga_.running() && sensorOperatingLocked();
    if (on == stream_.running()) return;
    if (on) {
        stream_.start();
        // The frame counter runs on over restarts, so the count at the start is kept to tell the
        // frames of this run.
        framesAtStreamStart_ = stream_.framesSent();
        phases_.reach(CameraPhase::Exposure);
        exposure_.streamStarted(timingLocked(), ExposureControl::Clock::now());
    } else {
        stream_.stop();
        // A wake planned for an exposure of the stopped stream is no longer wanted.
        timer_.cancel();
    }
}

// Tries to put the next frame into the stream. An empty result means either that a frame has begun
// or that the rendering is still under way, so the caller checks inFrame(); a time says when to
// try again; tooLarge asks for a stall.
std::optional<ExposureControl::Clock::time_point> VirtualCamera::beginFrameLocked(
    ExposureControl::Clock::time_point now, bool& tooLarge) {
    // A held frame goes out again before any new one, with its old number and sum. It waits for no
    // exposure and draws no bulk fault.
    if (resendPending_) {
        resendPending_ = false;
        stream_.begin(frame_, *heldNumber_, heldSum_, 0);
        ++framesResent_;
        return std::nullopt;
    }
    ReadoutSettings settings = sensorModel_->decode(sensor_, fpga_);
    if (settings.payloadBytes > FrameStream::kMaxPayload) {
        tooLarge = true;
        return std::nullopt;
    }
    // Not yet rendered: the renderer wakes the bus when it is.
    if (!FrameRenderer::quick(settings) && !renderer_.ready(settings)) {
        renderer_.prepare(settings);
        return std::nullopt;
    }
    const ExposureControl::Timing timing = timingLocked();
    const auto poll = exposure_.poll(sensorOperatingLocked(), timing, now);
    if (!poll.frame) return poll.wakeAt;
    // When the trigger pulse's width sets the exposure, the registers do not tell its length, so
    // the measured one replaces the decoded value before the frame is rendered.
    if (timing.triggerWidth)
        settings.exposureUs = sensorModel_->triggeredExposureUs(sensor_, exposure_.lastExposure());
    lastReadout_ = settings;
    const uint32_t number = nextNumber_++;
    const uint32_t sum =
        renderer_.fill(settings, number, frame_, FrameStream::kPayloadOffset, FrameStream::kTrailer);
    stream_.begin(frame_, number, sum, bulkFaults_.nextFrame());
    // Number and sum are all that needs keeping: the bytes remain in frame_, which a resend passes
    // to the stream again.
    if (model_.hasFrameMemory) {
        heldNumber_ = number;
        heldSum_ = sum;
        fpga_.setFrameHeld(true);
    }
    return std::nullopt;
}

BulkChunk VirtualCamera::bulkIn(uint8_t endpoint, size_t maxLength) {
    std::lock_guard lock(mutex_);
    if (endpoint != kBulkInEndpoint) return {BulkChunk::Status::Stall};
    // The chunk points into a member and not a local buffer, so the bytes are still there after
    // this call returns.
    if (faults_.hostileBulk(maxLength, hostileBulk_))
        return hostileBulk_.empty()
                   ? BulkChunk{}
                   : BulkChunk{BulkChunk::Status::Data, hostileBulk_.data(), hostileBulk_.size()};
    stream_.setPaused(testPause_ || fpga_.value(kRegGpifPause) != 0);
    const auto now = ExposureControl::Clock::now();
    const bool paused = testPause_ || fpga_.value(kRegGpifPause) != 0;
    // A new frame is begun only between frames and when nothing holds the stream back. A frame
    // already under way skips this and simply continues below.
    if (stream_.running() && !paused && !stream_.silent() && !stream_.inFrame() && !stream_.stallPending()) {
        bool tooLarge = false;
        const auto wakeAt = beginFrameLocked(now, tooLarge);
        if (tooLarge) return {BulkChunk::Status::Stall};
        if (wakeAt) timer_.wakeAt(*wakeAt);
        // Nothing to send yet. The transfer is tried again after a wake, which comes from the
        // timer, the renderer or a trigger pulse.
        if (!stream_.inFrame()) return {};
    }
    const BulkChunk chunk = stream_.next(maxLength);
    // With 40 frames sent before this run, the third frame brings the count to 43 and the phase to
    // Video.
    if (stream_.framesSent() - framesAtStreamStart_ >= kVideoFrames) phases_.reach(CameraPhase::Video);
    // Handed to a timer call, as the unplug callback must not run here with the mutex held.
    if (stream_.takeUnplugRequest()) unplugCall_.wakeAt(now);
    return chunk;
}

// Three holders share the callback: this class for its own events, the renderer for finished
// pictures and the timer for due exposures. The move has to come last, since it leaves the
// parameter empty.
void VirtualCamera::setWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wake_ = wake;
    renderer_.setOnReady(wake);
    timer_.setFunction(std::move(wake));
}

void VirtualCamera::shortenNextFrame(size_t bytes) {
    std::lock_guard lock(mutex_);
    stream_.shortenNextFrame(bytes);
}

void VirtualCamera::stallBulkOnce() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        stream_.stallOnce();
        wake = wake_;
    }
    // A URB already waiting sees the stall now.
    if (wake) wake();
}

void VirtualCamera::pauseStream(bool on) {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        testPause_ = on;
        // Only the end of a pause needs a wake, for transfers that found nothing to send
        // meanwhile. This pause is separate from the FPGA's pause register: while either is set,
        // no frame begins.
        if (!on) wake = wake_;
    }
    if (wake) wake();
}

std::vector<ControlRecord> VirtualCamera::traffic() const {
    std::lock_guard lock(mutex_);
    return log_.records();
}

void VirtualCamera::clearTraffic() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

void VirtualCamera::forgetRenderings() {
    renderer_.forget();
}

void VirtualCamera::stall(uint8_t request, bool on) {
    std::lock_guard lock(mutex_);
    faults_.setStall(request, on);
}

void VirtualCamera::setHostile(uint32_t seed, unsigned turns) {
    std::lock_guard lock(mutex_);
    faults_.setHostile(seed, turns);
}

void VirtualCamera::setSilent(bool on) {
    std::lock_guard lock(mutex_);
    faults_.setSilent(on);
}

void VirtualCamera::setReplyLength(uint8_t request, std::optional<size_t> bytes) {
    std::lock_guard lock(mutex_);
    faults_.setReplyLength(request, bytes);
}

void VirtualCamera::setGarbage(uint8_t request, bool on) {
    std::lock_guard lock(mutex_);
    faults_.setGarbage(request, on);
}

uint8_t VirtualCamera::fpgaRegister(uint16_t reg) const {
    std::lock_guard lock(mutex_);
    return fpga_.value(reg);
}

std::vector<uint8_t> VirtualCamera::fpgaRegisters(uint16_t reg, size_t count) const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> values(count);
    // Register numbers wrap at 16 bits, so a range that passes 0xFFFF goes on at 0.
    for (size_t i = 0; i < count; ++i) values[i] = fpga_.value(static_cast<uint16_t>(reg + i));
    return values;
}

bool VirtualCamera::fpgaUpdateHeld() const {
    std::lock_guard lock(mutex_);
    return fpga_.updateHeld();
}

unsigned VirtualCamera::multiByteWritesOutsideHold() const {
    std::lock_guard lock(mutex_);
    return fpga_.writesOutsideHold();
}

bool VirtualCamera::fpgaRunning() const {
    std::lock_guard lock(mutex_);
    return fpga_.running();
}

unsigned VirtualCamera::fpgaReloads() const {
    std::lock_guard lock(mutex_);
    return fpga_.reloads();
}

unsigned VirtualCamera::sensorWritesOutsideHold() const {
    std::lock_guard lock(mutex_);
    return sensor_.writesOutsideHold();
}

uint16_t VirtualCamera::sensorRegister(uint16_t reg) const {
    std::lock_guard lock(mutex_);
    return sensor_.value(reg);
}

std::vector<uint8_t> VirtualCamera::flash(uint32_t address, size_t length) const {
    std::lock_guard lock(mutex_);
    return flash_.contents(address, length);
}

// Writes the contents directly, without a program request, so nothing shows up in the traffic log.
void VirtualCamera::writeFlash(uint32_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    flash_.store(address, bytes);
}

uint8_t VirtualCamera::st4Mask() const {
    std::lock_guard lock(mutex_);
    return controller_.st4Mask();
}

// Taken from the FPGA's cooler register; the controller's own switch is reported by
// firmwareCooling() and does not show here.
uint8_t VirtualCamera::coolerDuty() const {
    std::lock_guard lock(mutex_);
    return fpga_.value(kRegCooler);
}

uint8_t VirtualCamera::fanDuty() const {
    std::lock_guard lock(mutex_);
    return fpga_.value(kRegFan);
}

bool VirtualCamera::streaming() const {
    std::lock_guard lock(mutex_);
    return controller_.streaming();
}

void VirtualCamera::setTemperatures(std::span<const int16_t> tenthsOfDegree) {
    std::lock_guard lock(mutex_);
    // From now on a temperature request reports these values and no longer asks the thermal model.
    temperaturesFixed_ = true;
    controller_.setTemperatures(tenthsOfDegree);
}

int16_t VirtualCamera::targetTemperature() const {
    std::lock_guard lock(mutex_);
    return controller_.targetTemperature();
}

bool VirtualCamera::firmwareCooling() const {
    std::lock_guard lock(mutex_);
    return controller_.cooling();
}

unsigned VirtualCamera::resets() const {
    std::lock_guard lock(mutex_);
    return controller_.resets();
}

FrameFormat VirtualCamera::frameFormat() const {
    std::lock_guard lock(mutex_);
    return formatLocked();
}

uint32_t VirtualCamera::nextFrameNumber() const {
    std::lock_guard lock(mutex_);
    return nextNumber_;
}

// The settings of the last newly exposed frame, with the measured exposure if a pulse set it.
// readout() instead decodes the registers as they stand now.
ReadoutSettings VirtualCamera::lastReadout() const {
    std::lock_guard lock(mutex_);
    return lastReadout_;
}

ReadoutSettings VirtualCamera::readout() const {
    std::lock_guard lock(mutex_);
    return sensorModel_->decode(sensor_, fpga_);
}

std::vector<uint8_t> VirtualCamera::render(const ReadoutSettings& settings, uint32_t frameNumber) const {
    // The sky and the noise table never change after construction: no lock needed.
    return renderer_.payload(settings, frameNumber);
}

// All values are collected under one lock, so no request or frame can fall between two of them.
CameraCounters VirtualCamera::counters() const {
    std::lock_guard lock(mutex_);
    CameraCounters c;
    c.framesSent = stream_.framesSent();
    c.framesResent = framesResent_;
    c.exposuresReleased = exposure_.released();
    c.readoutsLost = exposure_.lost();
    c.exposuresArmed = exposure_.armings();
    c.pulsesIgnored = exposure_.pulsesIgnored();
    c.armed = exposure_.armed();
    c.renderings = renderer_.renderings();
    c.sensorLowPower = sensorModel_->asleep(sensor_) || exposure_.lowPower();
    c.sensorOperating = sensorModel_->operating(sensor_);
    c.sensorPoweredDown = sensorModel_->poweredDown(sensor_);
    c.linkUp = exposure_.linkUp();
    // The last number is one below the next. Before the first frame there is none, and subtracting
    // from 0 would wrap to 4294967295.
    if (nextNumber_ > 0) c.lastFrameNumber = nextNumber_ - 1;
    return c;
}

void VirtualCamera::setBulkFault(BulkFault kind, unsigned every) {
    std::lock_guard lock(mutex_);
    bulkFaults_.set(kind, every);
}

void VirtualCamera::bulkFaultOnce(BulkFault kind) {
    std::lock_guard lock(mutex_);
    bulkFaults_.once(kind);
}

void VirtualCamera::clearBulkFaults() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        bulkFaults_.clear();
        // A silent stream begins no frames, so after lifting the silence the waiting transfers
        // need the wake below to try again.
        stream_.setSilent(false);
        wake = wake_;
    }
    if (wake) wake();
}

void VirtualCamera::setUnplug(std::function<void()> unplug) {
    unplugCall_.setFunction(std::move(unplug));
}

}  // namespace vrs::sim
