// Values the host and its drivers exchange: device kinds, chips, picture types and
// the result codes the host understands.
#pragma once

enum class DeviceType : int {
    Unknown = 0,
    Mount = 1,
    Focuser = 2,
    Camera = 3,
    FilterWheel = 4,
};

enum class CCD : int {
    Imager = 0,
    Guider = 1,
};

// The kinds of frame the host asks for; anything outside Light..AutoDark is refused.
enum class PictureType : int {
    Unknown = 0,
    Light = 1,
    Bias = 2,
    Dark = 3,
    Flat = 4,
    AutoDark = 5,
};

// Host result codes a driver returns.
namespace X2Result {
inline constexpr int Ok = 0;
inline constexpr int NotLinkedPixelSize = 200;
inline constexpr int CommandFailed = 206;
inline constexpr int ReadFailed = 209;
inline constexpr int NoBuffer = 211;
inline constexpr int NotLinked = 215;
inline constexpr int NotIdle = 219;
inline constexpr int NoCamera = 225;
inline constexpr int NotAvailable = 228;
inline constexpr int NotImplemented = 11000;
}  // namespace X2Result

// Service codes of the host facade.
namespace X2FacadeCommand {
inline constexpr int GetModalUi = 101;
inline constexpr int ReleaseModalUi = 102;
}  // namespace X2FacadeCommand
