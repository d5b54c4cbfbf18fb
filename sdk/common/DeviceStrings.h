// The texts a camera hands the SDK about itself (its USB path, its product string,
// its serial number) made into the SDK's fixed, terminated fields with no device.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DeviceStrings {

inline constexpr std::size_t kPathSize = 128;
// libusb is asked for at most this many port numbers.
inline constexpr int kMaxPorts = 9;

// "vid:pid:bus:address" then ":port" per port, lower-case hex groups of at least
// four digits, cut to kPathSize - 1 characters. A negative count is libusb's error:
// no port groups.
void FormatPath(char (&text)[kPathSize], uint16_t vendorId, uint16_t productId, uint8_t bus, uint8_t address,
                const uint8_t* ports, int portCount);

// Ends the text at its first NUL or at its last byte, and puts '?' for every byte
// that is not printable ASCII: these texts name files, INI sections and FITS
// header values, none of which can take a control character or a stray UTF-8 byte.
void KeepPrintable(char* text, std::size_t size);

// The model table's name for a product of ours into `dst` (at most `size` bytes,
// terminated); false, and `dst` untouched, for any other vendor or product.
bool NameFromTable(char* dst, std::size_t size, uint16_t vendorId, uint16_t productId);

}  // namespace DeviceStrings
