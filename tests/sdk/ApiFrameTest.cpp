// The public frame: argument checks in their order, result codes, texts,
// versions and the properties record.
#include <gtest/gtest.h>
#include <libusb.h>

#include <cstring>
#include <functional>
#include <string>

#include "VRSApi.h"
#include "VRSCamerasManager.h"
#include "VirtualRig.h"

namespace vrs::test {
namespace {

// Exercises the public C calls for their result codes, texts and record contents. Tests that need
// a camera plug one into a VirtualRig and then call VRSGetCameraCount, because that call fills the
// list which indexes and identifiers refer to. Opening, state and closing are then driven through
// identifier 0. OtherProgram competes for the same device through a separate libusb context, while
// the Properties fixture reaches behind the public interface and edits the camera object to see
// how the record follows. Records are often prefilled with 0x5A so that bytes the library leaves
// alone can be told from bytes it writes.
struct Call {
    const char* name;
    std::function<_VRSErrorCode(int id)> run;     // valid pointers
    // A nullptr in the table makes this std::function empty, and an empty one tests false, so the
    // loop must check it before calling.
    std::function<_VRSErrorCode(int id)> nulled;  // a null pointer, where the call takes one
};

// The output variables are static because the lambdas run after this function has returned; static
// locals also need no capture. Their contents are overwritten from call to call and only the
// result codes are checked.
std::vector<Call> perCameraCalls() {
    static _VRSCameraProperties props;
    static _VRSCameraState state;
    static int pid;
    return {
        {"PropertiesByID", [](int id) { return VRSGetCameraPropertiesByID(id, &props); },
         [](int id) { return VRSGetCameraPropertiesByID(id, nullptr); }},
        {"Open", [](int id) { return VRSOpenCamera(id); }, nullptr},
        {"Init", [](int id) { return VRSInitCamera(id); }, nullptr},
        {"Close", [](int id) { return VRSCloseCamera(id); }, nullptr},
        {"State", [](int id) { return VRSGetCameraState(id, &state); },
         [](int id) { return VRSGetCameraState(id, nullptr); }},
        {"PID", [](int id) { return VRSGetCameraPID(id, &pid); },
         [](int id) { return VRSGetCameraPID(id, nullptr); }},
    };
}

TEST(ApiFrame, BadIdentifiersAndNullPointers) {
    VirtualRig rig;
    rig.plug({.productId = 0x5854});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    for (const Call& c : perCameraCalls()) {
        SCOPED_TRACE(c.name);
        // The single listed camera has identifier 0, so 1 and 15 must be refused just like the
        // values far outside the range.
        for (int id : {-1, 16, 1000, 1, 15}) EXPECT_EQ(c.run(id), VRS_ERROR_INVALID_ID) << id;
        if (c.nulled) {
            // The null pointer is seen before the identifier.
            for (int id : {0, -1, 1000}) EXPECT_EQ(c.nulled(id), VRS_ERROR_NULL_POINTER) << id;
        }
    }
    EXPECT_EQ(VRSGetCameraProperties(0, nullptr), VRS_ERROR_NULL_POINTER);
    // Index -1 with a valid pointer gives VRS_ERROR_INVALID_INDEX, so this result shows that the
    // pointer is checked first here too.
    EXPECT_EQ(VRSGetCameraProperties(-1, nullptr), VRS_ERROR_NULL_POINTER);
}

TEST(ApiFrame, ListingIndexes) {
    VirtualRig rig;
    _VRSCameraProperties p;
    rig.plug({.productId = 0x5854});
    EXPECT_EQ(VRSGetCameraProperties(0, &p), VRS_ERROR_INVALID_INDEX) << "nothing listed before a count";
    ASSERT_EQ(VRSGetCameraCount(), 1);
    EXPECT_EQ(VRSGetCameraProperties(0, &p), VRS_OK);
    // With one camera listed, the index equal to the count is already out of range.
    EXPECT_EQ(VRSGetCameraProperties(1, &p), VRS_ERROR_INVALID_INDEX);
    EXPECT_EQ(VRSGetCameraProperties(-1, &p), VRS_ERROR_INVALID_INDEX);
}

TEST(ApiFrame, UnopenedCamera) {
    VirtualRig rig;
    rig.plug({.productId = 0x5854});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    // Starts with a value the call has to overwrite; a call that returned VRS_OK without writing
    // would fail the next check.
    _VRSCameraState state = VRS_STATE_EXPOSING;
    EXPECT_EQ(VRSInitCamera(0), VRS_ERROR_NOT_OPENED);
    EXPECT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_CLOSED);
    // Closing a camera that was never opened succeeds, so callers may close unconditionally.
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
    int pid = 0;
    EXPECT_EQ(VRSGetCameraPID(0, &pid), VRS_OK);
    EXPECT_EQ(pid, 0x5854);

    EXPECT_EQ(VRSOpenCamera(0), VRS_OK);
    EXPECT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_OPENED);
    EXPECT_EQ(VRSOpenCamera(0), VRS_OK) << "a second open is harmless";
    // Opens are not counted: one close after two opens brings the state back to closed.
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
    EXPECT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_CLOSED);
}

TEST(ApiFrame, OpenOfACameraThatLeftTheBusFails) {
    VirtualRig rig;
    RigCamera& cam = rig.plug({.productId = 0x5854});
    ASSERT_EQ(VRSGetCameraCount(), 1);
    // No new count follows the unplug, so identifier 0 is still listed. The open therefore reports
    // a lost connection, not an invalid identifier.
    rig.unplug(cam);
    EXPECT_EQ(VRSOpenCamera(0), VRS_ERROR_NOT_CONNECTED);
}

// Another program on the same bus, with a libusb of its own.
class OtherProgram {
  public:
    OtherProgram() { EXPECT_EQ(libusb_init(&context_), 0); }
    // The handle belongs to the context and has to be closed before libusb_exit. It is null if
    // hold never opened the device.
    ~OtherProgram() {
        if (handle_) libusb_close(handle_);
        libusb_exit(context_);
    }
    // A copy would close the same handle and context a second time.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Opens the one camera of that product (once) and claims its interface.
    int hold(uint16_t pid) {
        // Later calls reuse the open handle and only claim the interface again, so hold can follow
        // release without reopening the device.
        if (!handle_) handle_ = libusb_open_device_with_vid_pid(context_, 0xA0A0, pid);
        // libusb returns null for a failed open as well as for an absent device; both come back as
        // not found.
        if (!handle_) return LIBUSB_ERROR_NOT_FOUND;
        return libusb_claim_interface(handle_, 0);
    }
    // Gives up the interface but keeps the device open. It needs an earlier hold that opened the
    // handle.
    int release() { return libusb_release_interface(handle_, 0); }

  private:
    libusb_context* context_ = nullptr;
    libusb_device_handle* handle_ = nullptr;
};

TEST(ApiFrame, ACameraAnotherProgramHoldsIsRefusedAtOpen) {
    VirtualRig rig;
    rig.plug({.productId = 0x5854, .serial = "HELD-ELSEWHERE"});
    OtherProgram other;  // gone before the bus
    ASSERT_EQ(other.hold(0x5854), 0);
    ASSERT_EQ(VRSGetCameraCount(), 1);
    _VRSCameraProperties p{};
    ASSERT_EQ(VRSGetCameraProperties(0, &p), VRS_OK);
    EXPECT_STREQ(p.serialNumber, "HELD-ELSEWHERE") << "listed with its identity";

    EXPECT_EQ(VRSOpenCamera(0), VRS_ERROR_ACCESS_DENIED);
    _VRSCameraState state = VRS_STATE_EXPOSING;
    EXPECT_EQ(VRSGetCameraState(0, &state), VRS_OK);
    EXPECT_EQ(state, VRS_STATE_CLOSED);
    EXPECT_EQ(VRSInitCamera(0), VRS_ERROR_NOT_OPENED) << "nothing half-open to initialise";

    ASSERT_EQ(other.release(), 0);
    EXPECT_EQ(VRSOpenCamera(0), VRS_OK) << "free again, the camera opens";
    // The other program's handle is still open from the first hold, so the busy result comes from
    // the claim itself and shows that the SDK holds the interface.
    EXPECT_EQ(other.hold(0x5854), LIBUSB_ERROR_BUSY) << "and is ours while open";
    EXPECT_EQ(VRSCloseCamera(0), VRS_OK);
}

TEST(ApiFrame, ErrorTextsAndVersions) {
    const struct {
        // Kept as int and cast at the call, so that codes without a text of their own, such as -1,
        // go through the same loop.
        int code;
        const char* text;
    } texts[] = {{0, "operation successfully"}, {2, "invalid camera id"},    {12, "pointer is zero"},
                 {16, "operation failed"},      {17, "alloc memory failed"}, {18, "unknown error"},
                 {-1, "unknown error"}};
    for (const auto& t : texts) EXPECT_STREQ(VRSGetErrorString(_VRSErrorCode(t.code)), t.text) << t.code;
    EXPECT_STREQ(VRSGetErrorString(_VRSErrorCode(18)), "unknown error") << "after a known code too";
    // The version is a literal, not VRS_API_VERSION, so a version change has to be made here and
    // in CClient.c as well.
    EXPECT_EQ(VRSGetAPIVersion(), 20251226);
    EXPECT_STREQ(VRSGetSDKVersion(), "3.10.0");
}

// The serial number names INI sections and goes into FITS headers: whatever bytes
// the camera answers (random here, control characters and bytes past ASCII among
// them), the record holds printable text of at most the reply's 20 bytes, and
// nothing of the reply past the text's end.
TEST(ApiFrame, SerialNumberIsListedAsPrintableText) {
    VirtualRig rig;
    for (int i = 0; i < 4; ++i) {
        RigCamera& cam = rig.plug({.productId = 0x6620});
        cam.model->setGarbage(0xA3, true);
        ASSERT_EQ(VRSGetCameraCount(), 1);
        _VRSCameraProperties p;
        // The fill byte is a printable, nonzero character. Any byte the library fails to write
        // after the text therefore breaks the zero check below.
        std::memset(&p, 0x5A, sizeof p);
        ASSERT_EQ(VRSGetCameraProperties(0, &p), VRS_OK);
        // The scan is bounded because a missing terminator is one of the failures this test must
        // survive.
        const size_t length = strnlen(p.serialNumber, sizeof p.serialNumber);
        EXPECT_LE(length, 20u);
        for (size_t k = 0; k < sizeof p.serialNumber; ++k) {
            const auto c = static_cast<unsigned char>(p.serialNumber[k]);
            if (k < length)
                EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << k << ": " << int(c);
            else
                EXPECT_EQ(c, 0) << "byte " << k << " after the text";
        }
        // Unplugging and counting again empties the list, so the next round's camera is again the
        // only one, at index 0.
        rig.unplug(cam);
        ASSERT_EQ(VRSGetCameraCount(), 0);
    }
}

class Properties : public testing::Test {
  protected:
    void SetUp() override {
        rig.plug({.productId = 0x6620, .serial = "PROPS-1"});
        ASSERT_EQ(VRSGetCameraCount(), 1);
        // This is the object the public calls work on, so fields a test changes through it show up
        // in the next record read.
        cam = VRSCamerasManager::GetInstance()->GetVRSCamera(0);
        ASSERT_NE(cam, nullptr);
    }
    // Returns a freshly filled record. It uses EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    _VRSCameraProperties read() {
        _VRSCameraProperties p;
        std::memset(&p, 0x5A, sizeof p);
        EXPECT_EQ(VRSGetCameraPropertiesByID(0, &p), VRS_OK);
        return p;
    }
    VirtualRig rig;
    VRSCamera* cam = nullptr;
};

TEST_F(Properties, IdentityFromTheCamera) {
    const _VRSCameraProperties p = read();
    EXPECT_STREQ(p.modelName, "Brel-C II");
    EXPECT_STREQ(p.serialNumber, "PROPS-1");
    EXPECT_EQ(p.productID, 0x6620);
    EXPECT_EQ(p.cameraID, 0);
    EXPECT_EQ(p.isUSB3, VRS_TRUE);
    EXPECT_EQ(std::string(p.usbPath), VRSUsb::ConnectedCamerasPathArray[0]);
    EXPECT_EQ(p.userCustomID[0], 0);
    EXPECT_EQ(p.bayerPattern, VRS_BAYER_MONO);
    // Factors run from 1 up to the camera's largest, and the remaining entries are zero.
    EXPECT_EQ((std::vector<int>(p.bins, p.bins + 8)), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(p.reserved[0], 0x5A) << "reserved is never written";
}

TEST_F(Properties, CustomIdInTheName) {
    const struct {
        const char* id;
        const char* name;
    } cases[] = {{"ScopeA", "Brel-C II [ScopeA]"},
                 {"", "Brel-C II"},
                 {"0123456789ABCDEF", "Brel-C II [0123456789ABCDEF]"}};
    for (const auto& c : cases) {
        // The field is cleared first so that a shorter identifier leaves nothing of the previous
        // case behind. Sixteen characters fill it with no terminator, which is why the comparison
        // below bounds its length.
        std::memset(cam->userCustomID, 0, 16);
        std::memcpy(cam->userCustomID, c.id, std::strlen(c.id));
        const _VRSCameraProperties p = read();
        EXPECT_STREQ(p.modelName, c.name);
        EXPECT_EQ(std::string(p.userCustomID, strnlen(p.userCustomID, 16)), c.id);
    }
    // The composed name never runs past 255 characters.
    std::memset(cam->modelName, 'M', sizeof cam->modelName);
    // The last case left sixteen characters in the field, so it now reads ScopeA6789ABCDEF.
    // Together with a name field full of M, the composed text must be cut.
    std::memcpy(cam->userCustomID, "ScopeA", 6);
    const _VRSCameraProperties p = read();
    EXPECT_EQ(std::strlen(p.modelName), 255u);
}

TEST_F(Properties, FormatListEndsWithTheMarker) {
    cam->supportsRaw8 = 1;
    cam->supportsRaw16 = 1;
    // The unsupported format leaves no gap: VRS_MONO8 moves up to entry 2 and the marker follows
    // it.
    cam->supportsRgb24 = 0;
    cam->supportsMono8 = 1;
    const _VRSCameraProperties p = read();
    EXPECT_EQ(p.imageFormats[0], VRS_RAW8);
    EXPECT_EQ(p.imageFormats[1], VRS_RAW16);
    EXPECT_EQ(p.imageFormats[2], VRS_MONO8);
    EXPECT_EQ(p.imageFormats[3], VRS_FORMAT_END);
    int after;
    // Copied as raw bytes because the fill pattern need not be a valid value of the enumeration.
    std::memcpy(&after, &p.imageFormats[4], sizeof after);
    EXPECT_EQ(after, 0x5A5A5A5A) << "entries after the marker stay as the caller had them";
    // The list of factors follows maxBin on each read: 2 gives 1, 2 and then zeros.
    cam->maxBin = 2;
    const _VRSCameraProperties binned = read();
    EXPECT_EQ((std::vector<int>(binned.bins, binned.bins + 4)), (std::vector<int>{1, 2, 0, 0}));
}

}  // namespace
}  // namespace vrs::test
