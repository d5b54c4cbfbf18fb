// The camera object: one per attached camera, itself the camera's USB device.
// It holds the camera's attributes (filled by a sensor driver class deriving from
// it), its working state, and the machinery every sensor shares: the capture
// thread and frame ring, the cooling thread, the image pipeline. Everything
// sensor-specific goes through the twelve pure virtual Cam… operations.
//
// Members that the capture or cooling thread shares with callers are atomics;
// attributes are written only while the object is built and read-only after.
//
// Locks, outermost first; a thread holding one takes only those below it. This
// is the one statement of the order: the VRS_ACQUIRED_BEFORE attributes on the
// mutexes say the same to the compiler, which checks it with Clang's
// -Wthread-safety (.ci/run), along with every VRS_GUARDED_BY and VRS_REQUIRES.
//   registry lock, then a camera slot lock (the registry's);
//   reprogramMutex (recursive): one start, stop or change that stops the capture,
//     reprograms and resumes it, at a time, so that such changes from several
//     threads cannot interleave and a stop is never undone by a change's resume;
//     never held by the capture thread, nor by a close while it joins the
//     cooling thread (which takes it to change the exposure);
//   captureMutex: starting, stopping and joining the capture thread, and the
//     frame ring's replacement by open and close;
//   bufMutex: the pointer to the frame ring (which the capture thread resets
//     when it retires a ring), the ring's consumer side and the image memory;
//     held while one frame is taken and worked on, never while a caller waits;
//   dpsTranslateMutex, then dpsMutex; coolMutex; settingsMutex (a control's value
//     with its device write);
//   programMutex (recursive): a sensor class's programming operation, whole;
//     the AR0130 class's paramMutex stands in its place;
//   the USB locks: bulk, then device, then the FPGA shadow registers', then
//     command (VRSUsb.h);
//   innermost, nothing taken while one is held: the frame ring's own lock
//   (VRSImgBuf.h), the list of retired rings, the listing's ConnectedCamerasMutex.
// The image call holds its slot lock only for its checks: it waits for a frame
// with no lock held, so Stop, Start and Close (which take the slot lock, then
// captureMutex) never wait for a caller's time-out, and a stop or close wakes
// every waiting caller. A restart or a close that needs bufMutex waits for at
// most the one frame being worked on: callers take no further frame while one
// is pending (ringClaims).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "VRSDPSController.h"
#include "VRSFrameLoan.h"
#include "VRSImgBuf.h"
#include "VRSImgProcess.h"
#include "VRSMutex.h"
#include "VRSUsb.h"
#include "ZRN_NoiseRemoval.h"

enum OutPutImageFormat : int32_t {
    FMT_RAW8 = 0,
    FMT_RAW16 = 1,
    FMT_RGB24 = 2,
    FMT_MONO8 = 3,
    FMT_YUV444 = 4,
    FMT_YUYV = 5,
    FMT_UYVY = 6,
};

// A guide direction; the number selects the ST4 output and its bit in the mask.
enum GuideAxis : int { GUIDE_EAST = 0, GUIDE_WEST = 1, GUIDE_NORTH = 2, GUIDE_SOUTH = 3 };

struct VRSSensorMode {
    int32_t id;
    const char* name;
    const char* description;
};
inline constexpr VRSSensorMode kSensorModes[3] = {
    {0, "Normal", "The default mode, has relatively high frame rate."},
    {1, "Low Noise", "Low read noise, Frame rate is lower than Normal mode."},
    {2, "HDR", "High Dynamic Range mode, Frame rate is lower than Normal mode."},
};

// Where the exposure of the capture stands.
enum class ExposureState : int32_t {
    Idle,       // no capture, or waiting for a trigger
    Working,    // an exposure runs or its frame is on its way
    Delivered,  // a single or triggered frame arrived
    Failed,     // the capture ended without its frame
};
const char* ExposureStateName(ExposureState state);

// Why an image call delivered nothing.
enum class FrameResult {
    Delivered,
    TimedOut,    // the capture runs, but no frame came in time
    NoCapture,   // none runs (never started, stopped, ended or closed): none will come
    WrongShape,  // the frame was taken under another geometry and is discarded
    DoesNotFit,  // the frame is larger than the caller's buffer; it stays in the ring
    NoImageMemory,
    NeedsConversion,  // lent frames are raw: this format is made into the caller's buffer
};

class VRSCamera : public VRSUsb {
  public:
    VRSCamera();
    ~VRSCamera() override;

    // --- Sensor driver contract ---
    virtual void CamAttributesInit() = 0;
    virtual bool CamInit() = 0;
    virtual bool CamStop() = 0;
    virtual bool CamStart() = 0;
    virtual bool CamGainSet(unsigned gain) = 0;
    virtual bool CamOffSet(unsigned offset) = 0;
    virtual bool CamLowPowerSet(bool on) = 0;
    virtual bool CamExpTimeSet() = 0;
    virtual bool CamLongExpFinishOpt() = 0;
    virtual bool CamStartPosSet() = 0;
    virtual bool CamResolutionSet() = 0;
    virtual float CamTemperatureGet() = 0;
    // The sensor's own power-down, sent as the camera closes while the link still
    // stands; nothing for a sensor that has none.
    virtual void CamPowerDown() {}

    // --- Lifecycle ---
    void SetCameraID(int id) { cameraID = id; }
    bool OpenCamera(int index);
    bool OpenCamera();
    bool InitCamera();
    void InitCameraParameters();
    bool MallocMemory();
    bool FreeMemory();
    void CloseCamera();
    // Joins the capture and cooling threads; the device stays open. Sensor class
    // destructors call it first, while the operations the threads use still exist.
    void StopThreads();
    bool IsConnnected();
    bool GetFwVer(int* ver);
    // Read afresh from the FPGA; outputs may be null and are written only on success.
    bool GetFPGAVer(int* version, int* build, int* subVersion);
    bool ReadCustomID(char* dst, int len);
    bool WriteCustomID(const char* src, int len);
    // At the gain the sensor is programmed with, which a sensor may hold above the
    // one asked for (GainInForce).
    float GetEGain();
    // The gain the sensor runs at for the next frame: the one asked for, unless the
    // sensor cannot go that low in its present readout.
    virtual unsigned GainInForce() { return gain; }
    // The colour layout of the frames the image call delivers now, named by their
    // top-left pixel: -1 when they carry no mosaic (a mono sensor, demosaiced output,
    // or the FPGA binning the colours to grey).
    int32_t DeliveredBayerPattern();
    const VRSSensorMode* GetSensorModeInfo(int index);
    bool GetSenModeIndex(int* index);

    // --- Exposure and frame reception ---
    bool StartExposure(bool singleFrame);
    bool StopExposure();
    bool SetExposure(unsigned long us);
    bool SetExpoValueAuto(unsigned long us, bool isAuto);
    bool SetFrameRateLimit(unsigned fps);
    bool SetUsbBwLimit(unsigned char percent);
    bool SetTrgModeEnable(bool on);
    bool SetProblematicImgInsertEn(bool on);
    bool IsHasAvailableData();
    bool GetImageData(unsigned char* dst, unsigned dstSize, int timeoutMs);
    // GetImageData with the reason of a failure. Nothing is written to `dst` beyond
    // `dstSize` bytes, whatever the geometry became while the call waited.
    FrameResult TakeImage(unsigned char* dst, unsigned dstSize, int timeoutMs);
    // The next frame as TakeImage would deliver it, lent in its own memory rather
    // than copied: `loan` holds it from then on, whatever becomes of the capture
    // and the ring, until the loan ends. Formats that convert the mosaic (RGB24,
    // grey of a colour camera) are refused with NeedsConversion; the frame stays.
    FrameResult LendImage(VRSFrameLoan& loan, int timeoutMs);

    // --- Geometry, binning and format ---
    bool SetImgStartPixel(int x, int y);
    bool SetImgSize(unsigned width, unsigned height);
    bool SetImgType(OutPutImageFormat format);
    bool SetBin(unsigned char bin);
    bool SetHardBin(bool on);
    bool SetMonoBin(bool on);
    void BinModeProc(unsigned char bin, bool hardBinOn);
    bool SetBinOutMode(bool sum);
    bool SetSenModeIndex(int index);

    // --- Gain, offset, white balance and their automatic modes ---
    bool SetGain(unsigned g);
    bool SetGainAuto(bool on);
    bool SetGainValueAuto(unsigned g, bool isAuto);
    bool SetAutoMaxGain(unsigned g);
    bool SetExposureAuto(bool on);
    bool SetAutoMaxExp(unsigned ms);
    bool SetTargetBrightness(unsigned b);
    bool SetOffset(unsigned o);
    bool SetoffsetAuto(bool on);
    bool SetOffsetValueAuto(unsigned o, bool isAuto);
    bool SetWBAuto(bool on);
    bool SetWB_R(int v);
    bool SetWB_G(int v);
    bool SetWB_B(int v);
    bool SetWB_RGB(int r, int g, int b);
    bool SetWhiteBalance_R(int v, bool isAuto);
    bool SetWhiteBalance_G(int v, bool isAuto);
    bool SetWhiteBalance_B(int v, bool isAuto);
    bool SetRGBBalance(int r, int g, int b);
    bool GetRGBBalance(int* r, int* g, int* b);
    bool AutoControlCorrect();

    // --- Temperature, cooler, fan, lens heater, guide port ---
    float GetTemperature();
    bool SetTargetTemperature(int t);
    int GetTargetTemperature() { return targetTemp; }
    bool SetCoolerOn(bool on);
    bool GetCoolerOn(bool& on);
    bool GetCoolerPower(unsigned char& percent);
    bool SetCoolerPower(unsigned char percent);
    bool SetFanPowerOn(bool on);
    bool SetFanPower(unsigned char percent);
    bool GetFanPowerOn(bool& on);
    bool GetFanPower(unsigned char& percent);
    bool SetLensHeaterOn(bool on);
    bool SetLensHeaterPower(unsigned char percent);
    bool GetLensHeaterOn(bool& on);
    bool GetLensHeaterPower(unsigned char& percent);
    bool GetHumidity(float* humidity, float* temp);
    bool SetST4Guide(GuideAxis axis, bool on);
    bool GetST4Guide(GuideAxis axis, bool& on);

    // --- Dead-pixel suppression ---
    bool SetDPSEnable(bool on);
    bool ReadDPSTableFromFlash();
    void ResetDeadPixPos();
    // Corrects a frame of width x height in place; the frame is as the camera sent
    // it, before any host binning.
    void FixDeadPixels(unsigned char* frame, uint32_t width, uint32_t height, bool wide);
    int SetMakeDark(bool on, int frames);
    bool IsMakingDark();
    bool DoMakeDPS(unsigned* count, unsigned* tableBytes);
    bool DoMakeDPSByBitmap(unsigned char* bitmap, unsigned len, unsigned width, unsigned height,
                           unsigned* count, unsigned* tableBytes);
    bool ReadDPSTableToImg(unsigned char* dst, int len);
    bool ReadDarkBuffer(unsigned char* dst, int len);
    bool SetDPSHotPixThreshold(const unsigned& value, const bool& manual);
    bool SetDPSColdPixThreshold(const unsigned& value, const bool& manual);
    uint8_t GetWriteDPSProgress();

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
    float usb2Bandwidth = 40800, usb3Bandwidth = 365000, gpifBandwidth = 400000;
    float frameMemoryRate = 532000, frameMemoryRateHdr = 600000, lineClockUnit = 0.05f;
    uint32_t maxFrameLines = 16777215, maxLinePeriod = 65535;
    float sensorPixelRate = 560;
    uint8_t maxFrameReloads = 3;
    uint8_t rcvErrorsBeforeReset = 5;
    uint8_t timeoutFrameFactor = 1;
    float ePerAduAtMinGain = 1.0f;
    uint32_t maxWidth = 0, maxHeight = 0;
    uint32_t bitDepth = 12;
    float pixelSize = 1.0f;
    int32_t bayerPattern = -1;
    uint8_t isColor = 0;
    uint8_t supportsRaw8 = 1, supportsRaw16 = 1, supportsRgb24 = 0, supportsMono8 = 0;
    uint8_t maxBin = 4;
    uint8_t hasHardwareBin = 0;
    uint8_t hwBinCapable[4] = {};
    uint8_t hardBinDefault = 0, binDefault = 1;
    uint8_t hasFpgaAutoWB = 0, hasFpgaBin = 0, hasImageMean = 0, hasBinOutMode = 1;
    uint64_t exposureMin = 10, exposureMax = 7200000000ull, exposureDefault = 10000;
    uint32_t exposureMaxIntControl = 2000000000u;
    uint64_t longExposureThreshold = 1000000;
    uint64_t lowPowerWakeLead = 0;
    uint8_t isExpAutoSupported = 1, isGainAutoSupported = 1, isOffsetAutoSupported = 0;
    uint32_t autoMaxExpMin = 1, autoMaxExpMax = 1000, autoMaxExpDefault = 100;
    uint32_t targetBrightnessMin = 50, targetBrightnessMax = 200, targetBrightnessDefault = 100;
    int32_t gainMin = 0, gainMax = 500, gainDefault = 100;
    int32_t gainLowestReadNoise = 500;
    int32_t gainHDR = 0, gainHCG = 0, gainUnity = 0;
    uint8_t hasOffset = 1;
    int32_t offsetMin = 0, offsetMax = 200, offsetDefault = 50;
    int32_t offsetHDR = 0, offsetHCG = 0, offsetUnity = 0, offsetLowestReadNoise = 0;
    uint8_t isWBSupported = 1;
    int32_t wbDefaultR = 0, wbDefaultG = 0, wbDefaultB = 0, wbMin = -1200, wbMax = 1200;
    uint8_t hasST4Port = 0, hasTempSensor = 0, hasCooler = 0, hasFan = 0, hasLensHeater = 0;
    uint8_t hasFrameMemory = 0;
    int32_t targetTempMin = -50, targetTempMax = 30, targetTempDefault = 0;
    uint8_t coolerPowerMin = 0, coolerPowerMax = 100, coolerPowerDefault = 0;
    float coolerPowerScale = 0.9f;
    uint8_t fanPowerMin = 1, fanPowerMax = 100, fanPowerDefault = 70;
    uint8_t lensHeaterPowerMin = 0, lensHeaterPowerMax = 100, lensHeaterPowerDefault = 10;
    uint8_t isFrameRateLimitSupported = 0;
    uint32_t frameRateLimitMin = 0, frameRateLimitMax = 2000, frameRateLimitDefault = 0;
    uint8_t isUsbBwLimitSupported = 0;
    uint8_t usbBwLimitMin = 35, usbBwLimitMax = 100, usbBwLimitDefault = 100;
    uint8_t isTriggerSupported = 0;
    uint8_t hasSensorModes = 0, sensorModeCount = 1;
    int32_t sensorModeIds[16] = {};
    uint8_t hasHwBinShift = 0;
    int32_t hwBinShiftX[4] = {}, hwBinShiftY[4] = {};
    uint8_t hasFwTempControl = 0;
    uint8_t coolerTuningAlt = 0;
    uint8_t hasNoiseRemoval = 0;
    char usbPath[256] = {};

    // B. Working state.
    std::atomic<int32_t> cameraID{-1};
    std::atomic<uint8_t> isOpened{0};
    std::atomic<uint8_t> isSingleFrame{0};
    std::atomic<uint8_t> dpsEnabled{0};
    std::atomic<ExposureState> exposureState{ExposureState::Idle};
    std::atomic<int32_t> startX{0}, startY{0};
    std::atomic<uint32_t> sensorStartX{0}, sensorStartY{0}, hwStartX{0}, hwStartY{0};
    std::atomic<uint32_t> imgWidth{0}, imgHeight{0};
    std::atomic<int32_t> imgFormat{FMT_RAW8};
    std::atomic<uint8_t> is16Bit{0};
    std::atomic<uint8_t> bin{1}, softBin{1}, hardBin{1};
    std::atomic<uint8_t> hardBinOn{0}, binOutMode{0}, monoBin{0};
    std::atomic<uint64_t> exposure{10000};
    std::atomic<uint8_t> isLongExposure{0};
    std::atomic<uint8_t> expAuto{0};
    std::atomic<uint32_t> autoMaxExp{100}, targetBrightness{100};
    std::atomic<uint32_t> gain{0};
    std::atomic<uint8_t> gainAuto{0};
    std::atomic<uint32_t> autoMaxGain{0};
    std::atomic<uint32_t> offset{0};
    std::atomic<uint8_t> offsetAuto{0};
    std::atomic<int32_t> wbR{0}, wbG{0}, wbB{0};
    std::atomic<uint8_t> wbAuto{0};
    std::atomic<uint8_t> flipHorizontal{0}, flipVertical{0};
    std::atomic<float> temperature{0};
    std::atomic<float> humidity{0}, humidityTemp{0};
    std::atomic<int32_t> targetTemp{0};
    std::atomic<uint8_t> coolerOn{0}, fanOn{0}, lensHeaterOn{0};
    std::atomic<uint8_t> coolerPower{0}, fanPower{70}, lensHeaterPower{10};
    std::atomic<uint32_t> frameReadoutTime{10000};
    std::atomic<float> framePeriod{10000};
    std::atomic<float> measuredFps{0};
    std::atomic<float> frameTransferPace{1000};
    std::atomic<uint8_t> problematicImgInsertEn{1};
    std::atomic<uint32_t> frameRateLimit{0};
    std::atomic<uint8_t> usbBwLimit{100};
    std::atomic<uint8_t> triggerModeOn{0}, softTriggerPending{0};
    std::atomic<int32_t> sensorModeId{0};
    std::atomic<uint8_t> memoryReady{0};
    std::atomic<uint32_t> droppedFrames{0}, rcvErrorCount{0};
    // Frames published into the ring since the object was made.
    std::atomic<uint32_t> framesPublished{0};
    // Waits for a triggered frame's first chunk that ran out with nothing arrived,
    // the exposure still armed, since the object was made.
    std::atomic<uint32_t> triggerWaits{0};
    std::atomic<uint8_t> stopCapture{0}, isCapturing{0}, stopCooling{0}, isCoolThreadRunning{0};
    std::atomic<uint8_t> wbAutoR{0}, wbAutoG{0}, wbAutoB{0};
    std::atomic<uint32_t> imageMean{0};
    std::atomic<uint8_t> imageMeanFresh{0};
    // Of the dead-pixel table last read from flash: its count field and its length
    // without the count.
    std::atomic<int32_t> dpsTableBytes{0}, dpsCount{0};

  protected:
    // The identity every sensor driver reads at construction: path and model name
    // from the listing; serial number, custom ID, versions and link speed from the device.
    void ReadListedIdentity();
    // The path the listing recorded for deviceIndex, so the registry can match the
    // object to its camera even when the device cannot be opened.
    void CopyListedPath();
    // Opens the device and reads its identity as CamAttributesInit does; the product
    // string replaces the model name when `productName` is set.
    void ReadDeviceIdentity(bool productName);

    // The pointer under bufMutex: the capture thread retires a ring with no other
    // lock than this, while a stop or restart that holds captureMutex wakes the
    // ring's waiters before joining it. The ring itself has its own lock; the
    // capture thread and a waiting caller hold their own reference to it.
    std::shared_ptr<VRSImgBuf> imgBuf VRS_GUARDED_BY(bufMutex);
    std::unique_ptr<VRSImgProcess> imgProcess;
    std::unique_ptr<VRSDPSController> dpsController;
    std::unique_ptr<unsigned short[]> noiseWorkBuffer;
    ZRN_NoiseRemoval::NoisyPointProc noiseProc;
    std::unique_ptr<uint16_t[]> darkBuffer;

    // Dead pixels of one frame geometry: positions (ascending) in a width x height frame.
    struct DeadPixelRegion {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> positions;
    };
    // The dead-pixel table, its full-sensor positions (ascending) and the region they
    // were last translated for. Both are immutable once published: the image call
    // corrects a frame with the snapshot it took, so a geometry change never waits
    // for a correction, and a correction never sees a half-made translation.
    // dpsMutex is held only to copy or replace the pointers; dpsTranslateMutex
    // serialises translations so that the last geometry's is the one left published.
    VRSMutex dpsTranslateMutex VRS_ACQUIRED_BEFORE(dpsMutex);
    VRSMutex dpsMutex VRS_ACQUIRED_BEFORE(programMutex);
    std::unique_ptr<uint8_t[]> dpsRawTable VRS_GUARDED_BY(dpsMutex);
    std::shared_ptr<const std::vector<uint32_t>> dpsPositions VRS_GUARDED_BY(dpsMutex);
    std::shared_ptr<const DeadPixelRegion> dpsRegion VRS_GUARDED_BY(dpsMutex);

    // The lock order of the camera core (see the top of this file); the sensor
    // classes' programming lock and the link's locks come after these.
    VRSRecursiveMutex reprogramMutex VRS_ACQUIRED_BEFORE(captureMutex);
    VRSMutex captureMutex VRS_ACQUIRED_BEFORE(bufMutex);
    VRSMutex bufMutex VRS_ACQUIRED_BEFORE(dpsTranslateMutex, dpsMutex, coolMutex, settingsMutex);
    VRSMutex coolMutex VRS_ACQUIRED_BEFORE(programMutex);
    std::thread captureThread VRS_GUARDED_BY(captureMutex);
    std::thread coolThread;
    // reprogramMutex taken for one start, stop or change, and counted while it is
    // asked for and held: a caller waiting for a frame waits through the change
    // for the capture it restarts, instead of failing on the capture it stopped.
    std::atomic<int> reprogramsUnderWay{0};
    std::mutex reprogramDoneMutex;  // innermost: held only to count
    std::condition_variable reprogramDone;
    class VRS_SCOPED_CAPABILITY Reprogramming {
      public:
        explicit Reprogramming(VRSCamera& c) VRS_ACQUIRE(c.reprogramMutex) : cam(c) {
            {
                std::lock_guard count(cam.reprogramDoneMutex);
                ++cam.reprogramsUnderWay;
            }
            cam.reprogramMutex.lock();
        }
        ~Reprogramming() VRS_RELEASE() {
            cam.reprogramMutex.unlock();
            {
                std::lock_guard count(cam.reprogramDoneMutex);
                --cam.reprogramsUnderWay;
            }
            cam.reprogramDone.notify_all();
        }
        Reprogramming(const Reprogramming&) = delete;
        Reprogramming& operator=(const Reprogramming&) = delete;

      private:
        VRSCamera& cam;
    };
    // Restarts and frees of the ring waiting for bufMutex: callers take no new
    // frame meanwhile, since the ring is about to be emptied.
    std::atomic<int> ringClaims{0};
    struct RingClaim {
        explicit RingClaim(std::atomic<int>& c) : claims(c) { ++claims; }
        ~RingClaim() { --claims; }
        RingClaim(const RingClaim&) = delete;
        RingClaim& operator=(const RingClaim&) = delete;
        std::atomic<int>& claims;
    };

    // Ends the capture thread, if any, and wakes the callers waiting for its
    // frames; captureMutex held.
    void StopCaptureLocked() VRS_REQUIRES(captureMutex);
    // Callers waiting for a frame of the present ring look again.
    void WakeRingWaiters() VRS_EXCLUDES(bufMutex);
    // Held while a setting and the device write that applies it are made together,
    // so that the device ends with the value the member holds whichever caller or
    // thread changed it last: gain, offset, white balance and its automatic mode,
    // fan and lens-heater power, the binning sum. Only device access (the USB
    // locks) is taken under it.
    VRSMutex settingsMutex VRS_ACQUIRED_BEFORE(programMutex);
    // Sensor programming: every programming operation of a sensor class holds it
    // for its whole run, so that a register sequence of one thread (the caller's,
    // the capture thread's, the cooling thread's) is never interleaved with
    // another's. Recursive because the operations call one another (a window change
    // re-applies gain and offset); no thread waits for another while holding it.
    VRSRecursiveMutex programMutex VRS_ACQUIRED_BEFORE(bulkMutex, devMutex, shadowMutex, cmdMutex);

  private:
    // The …Locked operations expect settingsMutex held.
    bool WBAutoLocked(bool on) VRS_REQUIRES(settingsMutex);
    bool WBApplyLocked() VRS_REQUIRES(settingsMutex);
    bool SetWhiteBalance(std::atomic<int32_t>& channel, std::atomic<uint8_t>& channelAuto, int v,
                         bool isAuto);
    bool FanPowerOnLocked(bool on) VRS_REQUIRES(settingsMutex);
    bool LensHeaterOnLocked(bool on) VRS_REQUIRES(settingsMutex);
    void CameraImgRcvThr(std::shared_ptr<VRSImgBuf> ring);
    // What one run of the capture thread carries from step to step.
    struct CaptureRun {
        std::shared_ptr<VRSImgBuf> ring;
        bool single = false, isLong = false;
        uint32_t bytesPerPixel = 1, expectedSize = 0, meanDivisor = 1;
        std::function<uint8_t*()> laterSlot;
        uint8_t reloadCount = 0, startAttempts = 0, consecutiveErrors = 0;
        uint32_t framesInWindow = 0, triggerPolls = 0;
        std::chrono::steady_clock::time_point windowStart;
        uint64_t lastExposure = 0;
        bool reloadPending = false, needStart = true, startFailed = true;
        bool awaitTrigger = false;                     // a triggered exposure was released this pass
        ExposureState endState = ExposureState::Idle;  // what exposureState becomes at the end
    };
    // How the capture thread goes on after a step.
    enum class CaptureStep {
        Next,   // to the step after it
        Again,  // to the top of the loop
        End,    // out of the loop
    };
    // The capture thread's steps, in their order: start the sensor and the transfer
    // (three attempts; false when a stop came), arm the exposure, receive and publish
    // a frame, recover from a failed one or have the camera send a held frame again
    // (CaptureReload; false when the transfer would not begin), measure the rate,
    // and end.
    bool CaptureStart(CaptureRun& run);
    CaptureStep CaptureArm(CaptureRun& run, bool startedNow);
    // False when the capture ends (stopped, or the device left) before anything came.
    bool AwaitTriggeredFrame(CaptureRun& run, uint32_t sliceMs);
    CaptureStep CaptureReceive(CaptureRun& run, uint32_t timeoutMs);
    CaptureStep CaptureRecover(CaptureRun& run);
    bool CaptureReload(CaptureRun& run);
    void CaptureMeasure(CaptureRun& run);
    void CaptureEnd(CaptureRun& run);
    // The frame taken from `ring` (`len` bytes) shaped for the caller under the
    // geometry of now: corrected, binned, cleaned, flipped, converted into `dst`,
    // then handed back to the ring; left in it when it does not fit `dstSize`.
    FrameResult ShapeFrame(VRSImgBuf& ring, unsigned char* frame, unsigned len, unsigned char* dst,
                           unsigned dstSize) VRS_REQUIRES(bufMutex);
    // One reading of the geometry for a whole frame: another thread may change it
    // at any moment, and the frame is shaped, checked and written by this one.
    struct FrameShape {
        uint32_t width, height;
        bool wide;
        uint8_t soft;
        int32_t format;
        bool flipH, flipV;
        uint64_t outBytes;  // the pixels once binned
        uint64_t expected;  // the payload the ring must hold
        bool demosaic;
        uint64_t written;  // what the caller's buffer receives
    };
    FrameShape ShapeNow() const;
    // Dark-frame collection, dead pixels, host binning, noisy points and flips,
    // in place in the ring slot.
    void WorkInPlace(const FrameShape& shape, unsigned char* frame) VRS_REQUIRES(bufMutex);
    // Waits for the next frame (as TakeImage says) and hands it, still in its
    // slot and under bufMutex, to `use`.
    FrameResult TakeFrame(int timeoutMs,
                          const std::function<FrameResult(VRSImgBuf&, unsigned char*, unsigned)>& use);

    // A ring libusb may still write into (a transfer into it was never taken
    // back): closed, kept allocated for the rest of the process and never
    // handed out again; the camera captures again once its memory is made anew.
    void RetireRing(const std::shared_ptr<VRSImgBuf>& ring);
    // No frame can come: no capture runs, one is being stopped or the device is gone.
    bool NoFrameToWaitFor() const;
    void CameraCoolThr();
    // Drives the cooler with `power` (percent) and `outPermille` of its range, unless
    // it was switched off meanwhile (false); `lastPwm` is the duty last written.
    bool CoolerDrive(uint8_t power, int32_t outPermille, int32_t& lastPwm);
    // CamResolutionSet, the start, CamExpTimeSet; then resumes a video capture
    // that was running before the change.
    bool Reprogram(bool wasCapturing, int x, int y);
    // Stops any capture thread and starts a new one with an empty ring.
    bool RestartCapture(bool singleFrame);
    // The timed part of a long exposure; see CameraImgRcvThr.
    void LongExposureSequence(uint64_t lastExposure, uint8_t& reloadCount);
    // Sleeps until `ms` have passed since `t0`, in steps of at most 100 ms, ending
    // early on a stop or when the exposure no longer equals `lastExposure`.
    void WaitSince(std::chrono::steady_clock::time_point t0, int64_t ms, uint64_t lastExposure);
    static int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
};
