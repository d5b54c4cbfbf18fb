// Exposures and frame reception: the capture thread, its recovery from USB
// errors, and the image pipeline from the ring into the caller's buffer.
#include <pthread.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <vector>

#include "PrintLog.h"
#include "VRSCamera.h"
#include "VRSFrameCopy.h"
#include "VRSLog.h"

namespace {

using Clock = std::chrono::steady_clock;

// Added to the wait for a single frame's first chunk: what a busy host takes to
// serve the camera (and a virtual camera to render its readout) beyond the
// exposure and the readout themselves. A frame given up on costs a whole new
// exposure, so this errs on the long side; video keeps the short wait, where a
// late frame is one dropped.
constexpr uint32_t kBusyHostMarginMs = 2000;
constexpr uint32_t kVideoMarginMs = 150;
// How long before a long exposure's end the sensor is woken from low power. The
// FPGA ends the exposure on its own clock; a sensor still asleep then cannot read
// out, and a long exposure is not taken again. Waking it takes a few requests, which
// a busy host serves late (58 ms for one was seen): half a second of the sensor
// awake costs nothing beside an exposure of a second or more.
constexpr int64_t kWakeLeadMs = 500;

void SleepMs(int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

VRSImgProcess::ColorSpace ColourSpaceOf(int32_t format) {
    switch (format) {
        case FMT_MONO8:
            return VRSImgProcess::CS_MONO8;
        case FMT_YUV444:
            return VRSImgProcess::CS_YUV444;
        case FMT_YUYV:
            return VRSImgProcess::CS_YUYV;
        case FMT_UYVY:
            return VRSImgProcess::CS_UYVY;
        default:
            return VRSImgProcess::CS_RGB24;
    }
}

}  // namespace

const char* ExposureStateName(ExposureState state) {
    switch (state) {
        case ExposureState::Idle:
            return "idle";
        case ExposureState::Working:
            return "working";
        case ExposureState::Delivered:
            return "frame delivered";
        case ExposureState::Failed:
            return "failed";
    }
    return "unknown";
}

bool VRSCamera::StartExposure(bool singleFrame) {
    Reprogramming change(*this);
    if (!isOpened) return false;
    if (triggerModeOn) {
        if (!isCapturing || IsHasAvailableData())
            if (!RestartCapture(false)) return false;
        exposureState = ExposureState::Working;
        softTriggerPending = 1;
        return true;
    }
    if (isCapturing && !singleFrame) return true;
    return RestartCapture(singleFrame);
}

bool VRSCamera::RestartCapture(bool singleFrame) {
    VRSLock capture(captureMutex);
    // Checked under the lock a close takes first: a start racing a close either
    // runs before it (and is stopped by it) or finds the camera closed.
    if (!isOpened) return false;
    if (captureThread.joinable()) {
        stopCapture = 1;
        WakeRingWaiters();
        captureThread.join();
    }
    RingClaim claim(ringClaims);
    VRSLock buffer(bufMutex);
    if (!imgBuf) return false;
    imgBuf->ImgBufRst();
    stopCapture = 0;
    isSingleFrame = singleFrame && !triggerModeOn;
    // Published before the thread exists: a thread that ends at once must find
    // them set, or its final state would be overwritten here.
    exposureState = triggerModeOn ? ExposureState::Idle : ExposureState::Working;
    isCapturing = 1;
    try {
        captureThread = std::thread(&VRSCamera::CameraImgRcvThr, this, imgBuf);
    } catch (const std::system_error&) {
        isCapturing = 0;
        exposureState = ExposureState::Failed;
        return false;
    }
    return true;
}

void VRSCamera::WakeRingWaiters() {
    VRSLock buffer(bufMutex);
    if (imgBuf) imgBuf->Wake();
}

void VRSCamera::StopCaptureLocked() {
    const bool wasCapturing = isCapturing;
    if (wasCapturing) {
        stopCapture = 1;
        WakeRingWaiters();  // waiting callers leave now, not after the join
    }
    // A thread that ended by itself may still be on its way out.
    if (captureThread.joinable()) captureThread.join();
    if (wasCapturing) {
        isCapturing = 0;
        exposureState = ExposureState::Idle;
    }
}

bool VRSCamera::StopExposure() {
    Reprogramming change(*this);
    if (!isOpened) return false;
    VRSLock capture(captureMutex);
    StopCaptureLocked();
    return true;
}

bool VRSCamera::NoFrameToWaitFor() const {
    return stopCapture || !isCapturing || DeviceGoneSeen();
}

bool VRSCamera::SetExposure(unsigned long us) {
    Reprogramming change(*this);
    us = std::clamp<uint64_t>(us, exposureMin, exposureMax);
    exposure = us;
    const bool isLong = us >= longExposureThreshold;
    bool stopped = false, wasCapturing = false;
    if (isLong != bool(isLongExposure)) {
        isLongExposure = isLong;
        wasCapturing = isCapturing;
        StopExposure();
        stopped = true;
    }
    if (!CamExpTimeSet()) return false;
    if (stopped && wasCapturing && !triggerModeOn && !isSingleFrame) StartExposure(false);
    return true;
}

bool VRSCamera::SetExpoValueAuto(unsigned long us, bool isAuto) {
    SetExposureAuto(isAuto);
    return SetExposure(us);
}

bool VRSCamera::SetFrameRateLimit(unsigned fps) {
    fps = std::clamp(fps, frameRateLimitMin, frameRateLimitMax);
    if (fps != frameRateLimit) {
        frameRateLimit = fps;
        SetExposure(exposure);
    }
    return true;
}

bool VRSCamera::SetUsbBwLimit(unsigned char percent) {
    if (!isUsbBwLimitSupported) return false;
    percent = std::clamp(percent, usbBwLimitMin, usbBwLimitMax);
    if (percent != usbBwLimit) {
        usbBwLimit = percent;
        SetExposure(exposure);
    }
    return true;
}

bool VRSCamera::SetTrgModeEnable(bool on) {
    Reprogramming change(*this);
    if (!isTriggerSupported) return false;
    if (on != bool(triggerModeOn)) {
        StopExposure();
        triggerModeOn = on;
        SetExposure(exposure);
    }
    return true;
}

bool VRSCamera::SetProblematicImgInsertEn(bool on) {
    problematicImgInsertEn = on;
    return true;
}

bool VRSCamera::IsHasAvailableData() {
    VRSLock buffer(bufMutex);
    return imgBuf && imgBuf->IsHasAvailableImageData();
}

void VRSCamera::WaitSince(Clock::time_point t0, int64_t ms, uint64_t lastExposure) {
    const auto end = t0 + std::chrono::milliseconds(ms);
    while (!stopCapture && exposure == lastExposure) {
        if (Clock::now() >= end) return;
        // Nothing is sent while the exposure runs: each step looks for the device.
        if (IsDeviceGone()) return;
        const auto now = Clock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(100)));
    }
}

void VRSCamera::LongExposureSequence(uint64_t lastExposure, uint8_t& reloadCount) {
    const auto t0 = Clock::now();
    const bool started = FpgaExpCtrlStart(true);
    SleepMs(frameReadoutTime / 1000 + 50);
    reloadCount = 0;
    if (!started || !CamLowPowerSet(true)) return;
    const int64_t us = int64_t(exposure.load());
    WaitSince(t0, (us - int64_t(lowPowerWakeLead)) / 1000 - kWakeLeadMs, lastExposure);
    const bool awake = CamLowPowerSet(false);
    SleepMs(20);
    if (!awake) return;
    WaitSince(t0, us / 1000, lastExposure);
    if (FpgaExpCtrlStart(false)) CamLongExpFinishOpt();
}

void VRSCamera::CameraImgRcvThr(std::shared_ptr<VRSImgBuf> ring) {
    pthread_setname_np(pthread_self(), "vrs-capture");
    const VRSLogCamera logged(serialNumber);
    CaptureRun run;
    run.ring = std::move(ring);
    run.reloadCount = maxFrameReloads;  // no reload until a long exposure was released
    measuredFps = 0;
    droppedFrames = 0;
    rcvErrorCount = 0;
    run.single = isSingleFrame;
    run.bytesPerPixel = is16Bit ? 2 : 1;
    uint32_t payload = imgWidth * imgHeight * run.bytesPerPixel;
    if (!hasFpgaBin) payload *= uint32_t(softBin) * softBin;
    run.expectedSize = payload + VRSImgBuf::kEnvelope;
    run.meanDivisor = std::max(1u, (run.expectedSize / run.bytesPerPixel) >> 4);
    run.laterSlot = [r = run.ring.get()] { return r->LaterFillSlot(); };
    VRS_LOG(Debug, Camera,
            "capture of %s: %ux%u, %u bytes a frame, exposure %llu us, period %.0f ms, readout %.0f ms, "
            "%.0f bytes/ms",
            run.single ? "one frame" : "video", unsigned(imgWidth), unsigned(imgHeight),
            unsigned(run.expectedSize), (unsigned long long)exposure, double(framePeriod) / 1000.0,
            double(frameReadoutTime) / 1000.0, double(frameTransferPace));
    run.windowStart = Clock::now();
    run.lastExposure = exposure;

    while (!stopCapture) {
        run.isLong = isLongExposure;
        if (run.single && !run.reloadPending) {
            if (run.startAttempts > 3 || (run.isLong && run.startAttempts != 0)) {
                run.endState = ExposureState::Failed;
                break;
            }
            ++run.startAttempts;
        }

        bool startedNow = false;
        if (run.needStart) {
            if (!CaptureStart(run)) break;
            startedNow = !run.startFailed;
        }
        if (!run.reloadPending && !run.startFailed) {
            const CaptureStep armed = CaptureArm(run, startedNow);
            if (armed == CaptureStep::End) break;
            if (armed == CaptureStep::Again) continue;
        }

        const uint32_t margin = run.single ? kBusyHostMarginMs : kVideoMarginMs;
        uint32_t timeoutMs = uint32_t(framePeriod / 1000.0f) * timeoutFrameFactor + margin;
        if (run.reloadPending || run.isLong) timeoutMs = margin;  // the exposure was waited out here

        if (run.startFailed) {
            // A camera that has left the bus cannot be started again.
            if (IsDeviceGone() || !IsDeviceConnected()) {
                run.endState = ExposureState::Failed;
                break;
            }
            UsbDeviceReset();
            run.consecutiveErrors = 0;
            run.needStart = true;
            continue;
        }

        if (run.awaitTrigger && !AwaitTriggeredFrame(run, timeoutMs)) break;
        const CaptureStep received = CaptureReceive(run, timeoutMs);
        if (received == CaptureStep::End) break;
        if (received == CaptureStep::Again) continue;

        if (triggerModeOn && exposureState != ExposureState::Delivered) exposureState = ExposureState::Failed;
        CaptureMeasure(run);
        run.lastExposure = exposure;
        run.reloadPending = false;
    }
    CaptureEnd(run);
}

bool VRSCamera::CaptureStart(CaptureRun& run) {
    run.startFailed = true;
    for (int attempt = 0; attempt < 3 && !stopCapture; ++attempt) {
        if (CamStart() && UsbBulkBegin(run.expectedSize, run.single)) {
            run.startFailed = false;
            break;
        }
        UsbBulkClear();
        CamStop();
        UsbBulkReset();
        SleepMs(10);
    }
    if (stopCapture) return false;
    if (run.startFailed) VRS_LOG(Warning, Camera, "the sensor or the transfer would not start in 3 attempts");
    run.needStart = run.startFailed;
    return true;
}

VRSCamera::CaptureStep VRSCamera::CaptureArm(CaptureRun& run, bool startedNow) {
    if (triggerModeOn) {
        if (!softTriggerPending) {
            // Waiting for a soft trigger; a short sleep keeps the poll off the CPU.
            // Nothing else touches the device meanwhile, so the poll looks for it.
            if (++run.triggerPolls % 64 == 0 && IsDeviceGone()) {
                run.endState = ExposureState::Failed;
                return CaptureStep::End;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return CaptureStep::Again;
        }
        softTriggerPending = 0;
        exposureState = ExposureState::Working;
        if (run.isLong) {
            LongExposureSequence(run.lastExposure, run.reloadCount);
        } else {
            FpgaExpCtrlStart(true);
            CamLongExpFinishOpt();
            run.awaitTrigger = true;
        }
    } else {
        softTriggerPending = 0;
        exposureState = ExposureState::Working;
        if (run.isLong)
            LongExposureSequence(run.lastExposure, run.reloadCount);
        else if (startedNow)
            CamLongExpFinishOpt();
    }
    return stopCapture ? CaptureStep::End : CaptureStep::Next;
}

// A triggered exposure begins when the camera's trigger input fires, at any time
// after the release (a camera without a trigger source begins it at once). Nothing
// arriving meanwhile is no failure: the exposure stays armed and the transfer out,
// and its first chunk is waited for, a slice at a time, until something comes back
// or the capture is stopped. What comes is then received as any frame is.
bool VRSCamera::AwaitTriggeredFrame(CaptureRun& run, uint32_t sliceMs) {
    run.awaitTrigger = false;
    bool told = false;
    while (!UsbBulkAwait(sliceMs)) {
        if (stopCapture) return false;
        // Nothing else touches the device meanwhile: each slice looks for it.
        if (IsDeviceGone()) {
            run.endState = ExposureState::Failed;
            return false;
        }
        if (!told) VRS_LOG(Info, Camera, "exposure armed, waiting for the trigger input");
        told = true;
        ++triggerWaits;
    }
    return !stopCapture;
}

VRSCamera::CaptureStep VRSCamera::CaptureReceive(CaptureRun& run, uint32_t timeoutMs) {
    // The frame lands in its ring slot; the next one's first chunks, already
    // asked for, in the slot after it while that one is free; a one-chunk frame
    // after that in the slot after both, if the caller has handed its frame
    // back by the time that frame is asked for.
    VRSImgBuf& ring = *run.ring;
    unsigned char* slot = ring.FillSlot();
    uint32_t len = 0;
    const UsbBulkResult r = UsbBulkRcv(slot, len, timeoutMs, uint32_t(frameTransferPace), run.single,
                                       ring.NextFillSlot(), run.laterSlot);
    if (stopCapture) return CaptureStep::End;

    bool error = false;
    if (r == UsbBulkResult::Frame) {
        const VRSRingInsert ins = ring.ImgBufInsert(len, problematicImgInsertEn);
        if (ins == VRSRingInsert::Published) {
            ++framesPublished;
            VRS_LOG(Debug, Camera, "frame %llu: %u bytes", (unsigned long long)framesPublished,
                    unsigned(len));
            uint32_t sum;
            std::memcpy(&sum, slot + 4, sizeof sum);
            imageMean = sum / run.meanDivisor;
            imageMeanFresh = 1;
            if (run.single) {
                run.endState = ExposureState::Delivered;
                return CaptureStep::End;
            }
            ++run.framesInWindow;
            if (triggerModeOn) exposureState = ExposureState::Delivered;
            run.consecutiveErrors = 0;
            run.needStart = false;
        } else if (ins == VRSRingInsert::Problematic) {
            VRS_LOG(Info, Camera, "a frame the camera flagged as damaged was dropped");
            ++droppedFrames;
            ++run.framesInWindow;
            run.consecutiveErrors = 0;
            run.needStart = false;
        } else if (ins == VRSRingInsert::Full) {
            run.endState = ExposureState::Failed;
            return CaptureStep::End;
        } else {
            error = true;
        }
    } else if (r == UsbBulkResult::NoMemory) {
        VRS_LOG(Info, Camera, "a frame was dropped: it did not arrive whole");
        ++droppedFrames;
        ++run.framesInWindow;
        run.consecutiveErrors = 0;
        run.needStart = false;
    } else {
        error = true;  // the wrong length, no resubmission, or no frame
    }
    if (!error) return CaptureStep::Next;
    VRS_LOG(Warning, Camera, "no frame received (%s, %u of %u bytes, first chunk awaited %u ms); recovering",
            UsbBulkResultName(r), unsigned(len), unsigned(run.expectedSize), unsigned(timeoutMs));
    return CaptureRecover(run);
}

VRSCamera::CaptureStep VRSCamera::CaptureRecover(CaptureRun& run) {
    // A camera that left the bus ends the capture at once, without the
    // recovery's requests and pauses.
    if (IsDeviceGone()) {
        run.endState = ExposureState::Failed;
        return CaptureStep::End;
    }
    if (++run.consecutiveErrors >= rcvErrorsBeforeReset) {
        UsbDeviceReset();
        run.consecutiveErrors = 0;
    }
    UsbBulkClear();
    if (TakeLostFrameMemory()) {
        RetireRing(run.ring);
        run.endState = ExposureState::Failed;
        return CaptureStep::End;
    }
    if (run.isLong && hasFrameMemory && run.reloadCount < maxFrameReloads && FpgaloadGetSta()) {
        if (CaptureReload(run)) return CaptureStep::Again;
        UsbBulkClear();
        CamStop();
        UsbBulkReset();
        SleepMs(10);
    } else {
        CamStop();
        UsbBulkReset();
        SleepMs(10);
    }
    ++rcvErrorCount;
    run.needStart = true;
    if (IsDeviceGone() || !IsDeviceConnected()) {
        run.endState = ExposureState::Failed;
        return CaptureStep::End;
    }
    return CaptureStep::Next;
}

bool VRSCamera::CaptureReload(CaptureRun& run) {
    FpgaGpifPause(true);
    Fx3CamStop();
    UsbBulkReset();
    SleepMs(10);
    Fx3CamStart();
    FpgaGpifPause(false);
    bool begun = UsbBulkBegin(run.expectedSize, run.single);
    if (!begun) {
        UsbBulkClear();
        UsbBulkReset();
        SleepMs(10);
        begun = UsbBulkBegin(run.expectedSize, run.single);
    }
    if (!begun) return false;
    ++run.reloadCount;
    FpgaloadStart();  // the camera sends the held frame again
    run.reloadPending = true;
    PrintLog(VRSLogCategory::Camera, "reload frame %d\n", run.reloadCount);
    return true;
}

void VRSCamera::CaptureMeasure(CaptureRun& run) {
    const auto now = Clock::now();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - run.windowStart).count();
    if (elapsedMs <= 2000) return;
    measuredFps = float(run.framesInWindow) / float(elapsedMs) * 1000.0f;
    run.windowStart = now;
    run.framesInWindow = 0;
    if (hasFpgaAutoWB && wbAuto) {
        int r8 = 0, g8 = 0, b8 = 0;
        if (GetRGBBalance(&r8, &g8, &b8)) {
            wbR = r8;
            wbG = g8;
            wbB = b8;
        }
    }
}

void VRSCamera::CaptureEnd(CaptureRun& run) {
    VRS_LOG(Debug, Camera, "capture ended (%s)",
            run.endState == ExposureState::Delivered ? "frame delivered"
            : run.endState == ExposureState::Failed  ? "failed"
                                                     : "stopped");
    CamStop();
    UsbBulkClear();
    UsbBulkReset();
    if (TakeLostFrameMemory()) RetireRing(run.ring);
    droppedFrames = 0;
    rcvErrorCount = 0;
    measuredFps = 0;
    exposureState = run.endState;
    isCapturing = 0;
    run.ring->Wake();  // callers waiting for a frame learn that none comes
}

void VRSCamera::RetireRing(const std::shared_ptr<VRSImgBuf>& ring) {
    static std::mutex retiredMutex;
    static std::vector<std::shared_ptr<VRSImgBuf>> retired;
    VRS_LOG(Error, Camera, "a USB transfer into the frame ring was never returned; the ring is retired");
    ring->Close();
    {
        VRSLock buffer(bufMutex);
        if (imgBuf == ring) imgBuf.reset();
    }
    std::lock_guard lock(retiredMutex);
    retired.push_back(ring);
}

bool VRSCamera::GetImageData(unsigned char* dst, unsigned dstSize, int timeoutMs) {
    return TakeImage(dst, dstSize, timeoutMs) == FrameResult::Delivered;
}

FrameResult VRSCamera::TakeImage(unsigned char* dst, unsigned dstSize, int timeoutMs) {
    if (!dst) return FrameResult::DoesNotFit;
    return TakeFrame(timeoutMs, [&](VRSImgBuf& ring, unsigned char* frame, unsigned len) VRS_REQUIRES(
                                    bufMutex) { return ShapeFrame(ring, frame, len, dst, dstSize); });
}

FrameResult VRSCamera::LendImage(VRSFrameLoan& loan, int timeoutMs) {
    return TakeFrame(timeoutMs, [&](VRSImgBuf& ring, unsigned char* frame,
                                    unsigned len) VRS_REQUIRES(bufMutex) {
        const FrameShape shape = ShapeNow();
        if (len != shape.expected) {
            ring.ImgBufDel();
            return FrameResult::WrongShape;
        }
        if (shape.demosaic) return FrameResult::NeedsConversion;
        WorkInPlace(shape, frame);
        uint32_t length = 0;
        PageBuffer memory = ring.LendFrame(length);
        if (!memory) {
            // Worked on already: never offered again.
            ring.ImgBufDel();
            return FrameResult::NoImageMemory;
        }
        // imgBuf is `ring` here: TakeFrame checked it under bufMutex, which holds it still.
        loan = VRSFrameLoan(std::move(memory), VRSImgBuf::kPayloadOffset, uint32_t(shape.outBytes), imgBuf);
        return FrameResult::Delivered;
    });
}

FrameResult VRSCamera::TakeFrame(
    int timeoutMs, const std::function<FrameResult(VRSImgBuf&, unsigned char*, unsigned)>& use) {
    std::shared_ptr<VRSImgBuf> ring;
    {
        VRSLock buffer(bufMutex);
        ring = imgBuf;
    }
    if (!ring) return FrameResult::NoImageMemory;
    // The wait holds no lock: a stop, restart or close wakes it (the ring's
    // condition includes NoFrameToWaitFor), and the ring outlives a close
    // through `ring`. The frame is taken and worked on under bufMutex, in its
    // slot, so no reset can hand that slot to the producer meanwhile.
    const bool forever = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    VRSLock buffer(bufMutex, std::defer_lock);
    unsigned len = 0;
    unsigned char* frame = nullptr;
    for (;;) {
        if (reprogramsUnderWay > 0) {
            // The frames of the capture a change restarts are the ones waited for;
            // what the change leaves running is looked at once it is done.
            std::unique_lock count(reprogramDoneMutex);
            const auto done = [this] { return reprogramsUnderWay == 0; };
            if (forever)
                reprogramDone.wait(count, done);
            else if (!reprogramDone.wait_until(count, deadline, done))
                return FrameResult::TimedOut;
            continue;
        }
        // A close is waiting for the ring, whose frames it discards.
        if (ringClaims > 0) return FrameResult::NoCapture;
        if (ring->IsHasAvailableImageData()) {
            buffer.Lock();
            if (imgBuf != ring) return FrameResult::NoImageMemory;
            if ((frame = ring->ImgBufGet(len, 0))) break;
            buffer.Unlock();  // a reset discarded it
            continue;
        }
        if (NoFrameToWaitFor()) {
            // A frame published just before the capture ended is still delivered.
            if (ring->IsHasAvailableImageData()) continue;
            return FrameResult::NoCapture;
        }
        int64_t waitMs = -1;
        if (!forever) {
            waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (waitMs <= 0) return FrameResult::TimedOut;
        }
        ring->WaitFrame(int(std::min<int64_t>(waitMs, INT32_MAX)),
                        [this] { return NoFrameToWaitFor() || ringClaims > 0 || reprogramsUnderWay > 0; });
    }

    return use(*ring, frame, len);
}

VRSCamera::FrameShape VRSCamera::ShapeNow() const {
    FrameShape f{};
    f.width = imgWidth;
    f.height = imgHeight;
    f.wide = is16Bit;
    f.soft = softBin;
    f.format = imgFormat;
    f.flipH = flipHorizontal;
    f.flipV = flipVertical;
    const uint64_t pixels = uint64_t(f.width) * f.height;
    f.outBytes = pixels * (f.wide ? 2 : 1);
    f.expected = hasFpgaBin ? f.outBytes : f.outBytes * f.soft * f.soft;
    f.demosaic = f.format >= FMT_RGB24 && f.format <= FMT_UYVY && isColor;
    f.written = f.outBytes;
    if (f.demosaic) {
        f.written = pixels;  // grey
        if (f.format == FMT_RGB24 || f.format == FMT_YUV444) f.written = pixels * 3;
        if (f.format == FMT_YUYV || f.format == FMT_UYVY) f.written = pixels * 2;
    }
    return f;
}

void VRSCamera::WorkInPlace(const FrameShape& f, unsigned char* frame) {
    const uint32_t width = f.width, height = f.height;
    const bool wide = f.wide;
    const uint8_t soft = f.soft;
    // Dark frames average the whole sensor; a smaller region is not collected.
    if (dpsController->IsMakingDark() && wide && width == maxWidth && height == maxHeight && bin == 1) {
        const size_t darkBytes = size_t(maxWidth) * maxHeight * 2;
        if (!darkBuffer || dpsController->darkFrameCount == 0) {
            if (!darkBuffer) darkBuffer.reset(new (std::nothrow) uint16_t[darkBytes / 2]);
            if (darkBuffer) std::memset(darkBuffer.get(), 0, darkBytes);
        }
        if (darkBuffer)
            dpsController->DoMakeDark(frame, reinterpret_cast<unsigned char*>(darkBuffer.get()),
                                      unsigned(darkBytes));
    }
    FixDeadPixels(frame, hasFpgaBin ? width : width * soft, hasFpgaBin ? height : height * soft, wide);
    if (soft != 1 && !hasFpgaBin)
        imgProcess->MakeImageBin(frame, int(width), int(height), soft, wide, isColor);
    if (hasNoiseRemoval && wide && isLongExposure && noiseWorkBuffer)
        noiseProc.ImgProc(uint16_t(height), uint16_t(width), true, uint8_t(bitDepth), isColor, frame);
    if (f.flipH || f.flipV) imgProcess->FlipImage(frame, int(width), int(height), wide, f.flipH, f.flipV);
}

FrameResult VRSCamera::ShapeFrame(VRSImgBuf& ring, unsigned char* frame, unsigned len, unsigned char* dst,
                                  unsigned dstSize) {
    const FrameShape shape = ShapeNow();
    if (len != shape.expected) {
        ring.ImgBufDel();
        return FrameResult::WrongShape;
    }
    // Left in the ring: a caller with a buffer for the new geometry takes it.
    if (shape.written > dstSize) return FrameResult::DoesNotFit;
    WorkInPlace(shape, frame);
    const int32_t format = shape.format;
    const uint32_t width = shape.width, height = shape.height;
    const bool flipH = shape.flipH, flipV = shape.flipV;
    const bool demosaic = shape.demosaic;
    const uint64_t outBytes = shape.outBytes;

    if (demosaic) {
        const auto bayer = (bayerPattern >= 1 && bayerPattern <= 3) ? VRSImgProcess::BayerType(bayerPattern)
                                                                    : VRSImgProcess::BAYER_RG;
        imgProcess->ConvertColorBayer(frame, dst, int(width), int(height), bayer, flipH, flipV,
                                      ColourSpaceOf(format));
    } else {
        VrsCopyFrame(dst, frame, size_t(outBytes));
    }
    ring.ImgBufDel();
    return FrameResult::Delivered;
}
