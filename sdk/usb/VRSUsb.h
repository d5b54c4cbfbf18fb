// The link between one camera object and its USB device: open by recorded path,
// identity, reset, and the vendor requests of the camera's command set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "VRSMutex.h"
#include "VRSProductTable.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;
struct libusb_transfer;

// Reading a camera's identity needs only control requests, which a camera another
// program holds still answers; everything else needs its interface.
enum class UsbOpenMode { Claim, IdentityOnly };

// What one call of UsbBulkRcv came to.
enum class UsbBulkResult {
    Frame,        // a whole frame of the expected length
    WrongLength,  // the frame ended at another length
    NoMemory,     // a frame received without a destination, so dropped
    Resubmit,     // the next transfer could not be submitted
    Failed,       // closed, no transfer out, a time-out, an overflow or an event error
};
const char* UsbBulkResultName(UsbBulkResult result);

// What waiting for one chunk's transfer came to.
enum class UsbChunkResult {
    Received,  // its data appended
    TimedOut,  // or event handling failed; still submitted
    Overflow,  // more than a frame: nothing copied
};

// What a write of flash records or firmware images came to, and the read of the
// camera information. The numbers are part of the link's contract and stay as they are.
enum class FlashResult : uint8_t {
    Ok = 0,
    Misaligned = 1,     // a block address off 64 KiB, or a sector address off 4 KiB
    TooLong = 2,        // more data than its area holds
    ProgramFailed = 3,  // a program request failed
    ReadFailed = 4,     // a read request failed
    EraseFailed = 5,    // an erase failed
    BadData = 6,        // the read-back differs, or a stored record is invalid
    NoFile = 7,         // the firmware file cannot be read or is empty
};
const char* FlashResultName(FlashResult result);

// How the last attempt to open the device ended.
enum class UsbOpenResult {
    Opened,
    NotFound,      // not (or no longer) where the listing saw it
    Busy,          // another program holds the camera's interface
    AccessDenied,  // no permission to open the device node
    Failed,        // any other refusal by libusb or the device
};

struct UsbTransferFree {
    void operator()(libusb_transfer* transfer) const;
};

// A receive buffer is mapped from the system, not allocated: it comes and goes with
// every camera initialisation, and through malloc it would stay with the allocator
// whenever the program around the SDK tunes it to keep large blocks.
struct UsbChunkUnmap {
    void operator()(uint8_t* chunk) const;
};
using UsbChunk = std::unique_ptr<uint8_t[], UsbChunkUnmap>;

// One bulk receive slot: a transfer and its 8 MiB buffer, alternating with the other.
// A chunk is received straight into its frame's memory when the frame thread has
// named that memory by the time the chunk is submitted, else into `buffer` and
// copied to the frame afterwards.
struct UsbRcvBuf {
    std::unique_ptr<libusb_transfer, UsbTransferFree> transfer;
    bool isFilled = false;  // handle, endpoint, buffer and callback set for the open handle
    // libusb's completion flag for this slot. The callback may run on any thread
    // that handles this context's events (a control transfer does too), so every
    // access outside libusb goes through std::atomic_ref.
    int isCompleted = 0;
    UsbChunk buffer;
    int requestLength = 0;
    bool isFrameFirst = true;
    bool isFrameLast = true;
    bool isSubmitted = false;   // libusb owns the transfer until it is reaped
    uint8_t* target = nullptr;  // what the submitted transfer writes: `buffer` or frame memory
    uint32_t offset = 0;        // of the chunk in its frame
    uint32_t frame = 0;         // the chunk's frame, counted from UsbBulkBegin
};

class VRSUsb {
  public:
    VRSUsb();
    virtual ~VRSUsb();
    VRSUsb(const VRSUsb&) = delete;
    VRSUsb& operator=(const VRSUsb&) = delete;

    // Lists the attached cameras into the Connected… arrays; 0 on error.
    static int GetCamerasCount();

    // Opens the listed device, sets its configuration and claims its interface
    // (IdentityOnly: opens it only); false unless all succeed, with the cause in
    // LastOpenResult().
    bool OpenDevice(int index, UsbOpenMode mode = UsbOpenMode::Claim);
    UsbOpenResult LastOpenResult() const { return lastOpenResult; }
    void CloseDevice();
    bool IsDeviceConnected();
    // Whether the open device has left the bus: seen by a request or transfer
    // that found no device, or now, by the device missing from the bus's list
    // (no traffic). Once gone, the object's device never comes back: a camera
    // plugged in again is another device.
    bool IsDeviceGone();
    // The same, from what was already seen; no look at the bus.
    bool DeviceGoneSeen() const { return deviceGone; }
    bool GetPidVid(unsigned* pid, unsigned* vid);
    bool GetDeviceName(char* dst, int len);
    bool GetDevicePath(char* dst, int len);
    bool GetUsbSpeed();
    bool UsbDeviceReset();
    bool UsbCmd(uint8_t request, uint16_t value, uint16_t index, bool in, uint8_t* data, long length);

    // Bulk image streaming: frames cut into chunks of at most kBulkChunkSize bytes,
    // received by two transfers kept in flight in turn. Only the frame thread calls
    // these; libusb's events are handled inside them, on that thread.
    static constexpr uint32_t kBulkChunkSize = 8388608;
    static constexpr uint8_t kBulkInEndpoint = 0x81;
    // Wait for one chunk of `chunkBytes` at `pace` bytes per millisecond (0 counts as 1).
    static uint32_t BulkChunkWaitMs(uint32_t pace, uint32_t chunkBytes = kBulkChunkSize);
    bool UsbBulkBufInit();
    void UsbBulkBufDel();
    bool UsbBulkBegin(uint32_t frameSize, bool singleFrame);
    // `data` (the frame's memory, or null to drop it) and `next` (memory the frame
    // after it may use, or null) are written by transfers until they are reaped:
    // `next` until the call that receives the next frame, which takes from it what
    // landed there when that frame's memory is elsewhere. `later` (may be empty)
    // gives memory for the frame after that, or null, at the moment a one-transfer
    // frame that far ahead is asked for; what it gives is written until the call
    // that receives that frame, which takes it from there likewise. None of it may
    // be read by anyone else meanwhile; UsbBulkClear takes every transfer back.
    UsbBulkResult UsbBulkRcv(uint8_t* data, uint32_t& len, uint32_t firstWaitMs, uint32_t pace,
                             bool singleFrame, uint8_t* next = nullptr,
                             const std::function<uint8_t*()>& later = {});
    // Waits up to `waitMs` for the transfer UsbBulkRcv takes next to come back,
    // without giving up on it: true once it has, or when none is out (UsbBulkRcv
    // then says what it came to); false when the time passed with nothing back,
    // the transfer still out. For a frame that may be long in coming, e.g. one
    // that waits for the camera's trigger input.
    bool UsbBulkAwait(uint32_t waitMs);
    void UsbBulkClear();
    // True once when a transfer into frame memory could not be taken back (libusb
    // may still write that memory, which must then never be handed out again).
    bool TakeLostFrameMemory() { return frameMemoryLost.exchange(false); }
    bool UsbBulkReset();

    // Controller requests.
    bool Fx3CamStart();
    bool Fx3CamStop();
    bool Fx3FwVerGet(uint8_t* ver);
    bool Fx3SnGet(char* sn);
    bool Fx3StaGet(uint8_t* sta);
    bool Fx3St4Set(uint8_t dir, bool on);
    bool Fx3St4Get(uint8_t* mask);
    bool Fx3TempGet(int16_t* t, uint16_t len);
    bool Fx3TargetTempSet(int16_t t);
    bool Fx3CoolEnable(bool on);
    bool Fx3DevRst();

    // Image sensor registers.
    bool Fx3ImgSenWrite(uint16_t reg, uint16_t val);
    bool Fx3ImgSenWrite(uint16_t reg, uint8_t* data, uint16_t len);
    bool Fx3ImgSenWrite(uint16_t reg, uint16_t* data, uint16_t n);
    bool Fx3ImgSenRead(uint16_t reg, uint8_t* data, uint16_t len);
    bool Fx3ImgSenRead(uint16_t reg, uint16_t* data, uint16_t n);
    bool Fx3ImgSenCrypWrite(uint16_t reg, uint16_t val);

    // FPGA register access.
    bool Fx3FpgaWrite(uint16_t reg, uint8_t val);
    bool Fx3FpgaWrite(uint16_t reg, uint8_t* data, uint16_t len);
    bool Fx3FpgaRead(uint16_t reg, uint8_t* data, uint16_t len);

    // Serial flash.
    bool Fx3FlashPageWrite(uint16_t page, uint8_t* data, uint16_t len);
    bool Fx3FlashPageRead(uint16_t page, uint8_t* data, uint16_t len);
    bool Fx3FlashSectorErase(uint16_t sector);
    bool Fx3FlashBlockErase(uint8_t block);
    bool Fx3FlashStaRead(uint8_t* busy);

    // Flash records and firmware images. `progress` (may be null) runs 0..50 while
    // erasing and 50..100 while programming.
    static std::unique_ptr<uint8_t[]> OpenFile(const char* path, uint32_t& len, uint32_t lead);
    FlashResult FlashBlockDown(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress);
    FlashResult FlashSectorDown(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress);
    FlashResult FlashFx3FwWrite(const char* path, uint8_t* progress);
    FlashResult FlashFpgaFwWrite(const char* path, uint8_t* progress);
    FlashResult FlashHpcWrite(const uint8_t* data, uint32_t len, uint8_t* progress);
    bool FlashHpcInfoRead(uint32_t* addr, uint32_t* len, uint32_t* sum);
    bool FlashHpcRead(uint8_t* data, uint32_t* len);
    FlashResult FlashCamIdWrite(const char* id, uint8_t len);
    bool FlashCamIdRead(char* id, uint8_t& len);
    FlashResult FlashCamInfoWrite(const char* data, uint16_t len);
    FlashResult FlashCamInfoRead(char* data, uint16_t& len);

    // The FPGA register map.
    bool FpgaReset();
    bool FpgaSenReset(bool on);
    bool FpgaStart();
    bool FpgaStop();
    bool FpgaImgSizeSet(uint32_t width, uint32_t height, bool is16Bit, uint8_t formatCode, bool colourBin,
                        uint8_t fpgaBinMinus1, bool hdrMerge);
    bool FpgaExpModeSet(bool fpgaTimed, bool sensorShutter);
    bool FpgaBinOutModeSet(bool sum);
    bool FpgaExpCtrlStart(bool on);
    bool FpgaDrvStop(bool on);
    bool FpgaSenLowPower(bool on);
    bool FpgaSenReCon();
    bool FpgaloadStart();
    bool FpgaloadGetSta();
    bool FpgaImgCropSet(uint16_t x, uint16_t y);
    bool FpgaSenDrvSet(uint32_t linePeriod, uint32_t frameLines);
    bool FpgaWBModeSet(bool enable, bool autoWB, uint8_t extra);
    bool FpgaWBSet(int16_t r, int16_t g, int16_t b);
    bool FpgaWBGet(int16_t* r, int16_t* g, int16_t* b);
    bool FpgaExpTimeSet(uint64_t us);
    bool FpgaGpifPause(bool on);
    bool FpgaCoolSet(uint16_t power);
    bool FpgaCoolGet(uint16_t* power);
    bool FpgaWarmSet(uint16_t power);
    bool FpgaWarmGet(uint16_t* power);
    bool FpgaFanSet(uint8_t pct);
    bool FpgaFanGet(uint8_t* pct);
    bool FpgaGpifBwSet(uint16_t v);
    bool FpgaStaGet(uint8_t* sta);
    bool FpgaFwVerGet(uint8_t* subVersion, uint32_t* build, uint8_t* version);
    bool FpgaHdrGianSet(uint16_t v);
    bool FpgaHdrLimHSet(uint16_t v);
    bool FpgaHdrOffSetSet(uint16_t v);

    // Guards the three arrays below: a listing may run while other threads open
    // cameras or look them up. Nothing else is locked while it is held.
    static std::mutex ConnectedCamerasMutex;
    static std::string ConnectedCamerasPathArray[vrs::kMaxCameras];
    static int ConnectedCamerasPIDArray[vrs::kMaxCameras];
    static int ConnectedCamerasIndexArray[vrs::kMaxCameras];

  protected:
    // The link's locks, outermost first: bulk, then device, then command; the
    // shadow lock sits between device and command.
    VRSMutex bulkMutex VRS_ACQUIRED_BEFORE(devMutex);
    VRSMutex devMutex VRS_ACQUIRED_BEFORE(shadowMutex, cmdMutex);
    VRSMutex cmdMutex;
    bool needClearHalt VRS_GUARDED_BY(devMutex) = false;
    bool isBulkContinue VRS_GUARDED_BY(devMutex) = true;
    int lastTransferStatus VRS_GUARDED_BY(devMutex) = 0;
    std::atomic<bool> isDeviceOpen{false};
    std::atomic<bool> deviceGone{false};
    // Bus number << 8 | device address of the open device; 0 while closed.
    std::atomic<uint16_t> openLocation{0};
    // Notes a libusb result or transfer status that says the device is gone.
    void NoteResult(int rc);
    std::atomic<UsbOpenResult> lastOpenResult{UsbOpenResult::NotFound};
    // What registers 6 and 4 hold, for the setters that change some of their bits.
    // Guarded, with the write that follows each change, by shadowMutex, so that
    // the register ends as the shadow says whichever thread changes it; taken after
    // devMutex and before cmdMutex.
    VRSMutex shadowMutex VRS_ACQUIRED_BEFORE(cmdMutex);
    uint8_t fpgaExpCtrlShadow VRS_GUARDED_BY(shadowMutex) = 0;
    uint8_t fpgaOutModeShadow VRS_GUARDED_BY(shadowMutex) = 0;
    UsbRcvBuf rcvBufs[2];
    uint32_t frameSize = 0, lastChunkSize = 0, nextChunkIndex = 0, chunkCount = 0;
    uint32_t curBufIndex = 0;
    // Frames counted from UsbBulkBegin: the one the next chunk submitted belongs
    // to, and the one UsbBulkRcv receives now.
    uint32_t submitFrame = 0, rcvFrame = 0;
    std::atomic<bool> frameMemoryLost{false};
    int deviceIndex = -1;
    libusb_context* usbContext = nullptr;
    libusb_device* usbDevice = nullptr;
    libusb_device_handle* usbHandle = nullptr;

    // Submits one slot for its requestLength.
    bool _BulkBegin(UsbRcvBuf* slot) VRS_REQUIRES(devMutex);
    // Waits up to waitMs for one slot and appends its data.
    UsbChunkResult _BulkRcv(UsbRcvBuf* slot, uint8_t* data, uint32_t& len, uint32_t waitMs)
        VRS_REQUIRES(devMutex);
    bool _BulkReset();

  private:
    static void usb_bulk_begin_callback(libusb_transfer* transfer);
    // Chunk k (1-based) of a frame: first/last marks, length and target (the
    // frame's memory when known: `data` for the frame received now, `next` for the
    // one after, `later` for the one after that; the slot's buffer when none is, or
    // when the other transfer still writes those bytes); not yet submitted.
    void PrepareChunk(UsbRcvBuf& slot, uint32_t k, uint8_t* data, uint8_t* next,
                      const std::function<uint8_t*()>& later);
    void AdvanceChunk();
    void FillTransfer(UsbRcvBuf& slot);
    // Cancels every submitted slot and waits until libusb hands it back; devMutex held.
    void CancelSubmittedLocked() VRS_REQUIRES(devMutex);
    // Frees a slot, or abandons it to libusb when it could not be taken back.
    static void DropSlot(UsbRcvBuf& slot);

    // Register 1 <- 1, payload, register 1 <- 0; the payload write decides.
    bool FpgaHeldWrite(uint16_t reg, uint8_t* data, uint16_t len);
    bool FpgaHeldWrite16(uint16_t reg, uint16_t v);
    bool FpgaPowerGet(uint16_t reg, uint16_t* power);
    bool FpgaExpCtrlWrite(uint8_t value);
    bool FlashWaitIdle();
    // Programs `len` bytes in 4 KiB pieces from `addr`, reading each piece back.
    FlashResult FlashProgramVerify(uint32_t addr, const uint8_t* data, uint32_t len, uint8_t* progress);
    // Erases a record's sector and writes the 64-byte record into it.
    FlashResult FlashRecordWrite(uint32_t addr, const uint8_t* record);
    bool FlashRead(uint32_t addr, uint8_t* data, uint32_t len);
};
