// A device as discovery sees it, whatever its descriptor, its place on the bus and
// its product string hold: its path text reads back to its IDs, bus, address and
// ports (so it names that device alone), and every name the SDK keeps stays a
// terminated, printable text inside the caller's field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DeviceStrings.h"
#include "VRSProductTable.h"

namespace {

constexpr char kGuard = char(0xA5);

void CheckPath(const uint8_t* in) {
    const uint16_t vid = uint16_t(in[0] | in[1] << 8), pid = uint16_t(in[2] | in[3] << 8);
    const uint8_t bus = in[4], address = in[5];
    // libusb's answer: a port count, or a negative error.
    const int portCount = int(int8_t(in[6])) % (DeviceStrings::kMaxPorts + 3);
    const uint8_t* ports = in + 7;
    char text[DeviceStrings::kPathSize];
    std::memset(text, kGuard, sizeof text);
    DeviceStrings::FormatPath(text, vid, pid, bus, address, ports, portCount);
    const size_t length = strnlen(text, sizeof text);
    if (length == sizeof text) std::abort();
    unsigned v = 0, p = 0, b = 0, a = 0;
    int used = 0;
    if (std::sscanf(text, "%4x:%4x:%4x:%4x%n", &v, &p, &b, &a, &used) != 4 || v != vid || p != pid ||
        b != bus || a != address)
        std::abort();
    const int expectedPorts = std::clamp(portCount, 0, DeviceStrings::kMaxPorts);
    for (int i = 0; i < expectedPorts; ++i) {
        unsigned port = 0;
        int more = 0;
        if (std::sscanf(text + used, ":%4x%n", &port, &more) != 1 || port != ports[i]) std::abort();
        used += more;
    }
    if (size_t(used) != length) std::abort();
}

void CheckText(const uint8_t* in, size_t size) {
    // The product string as libusb hands it over: at most the field, terminated.
    const size_t fieldSize = 1 + in[0] % 255;
    char field[256 + 8];
    std::memset(field, kGuard, sizeof field);
    const size_t copied = std::min(size - 1, fieldSize - 1);
    std::memcpy(field, in + 1, copied);
    field[copied] = 0;
    const size_t textLength = strnlen(field, fieldSize);
    DeviceStrings::KeepPrintable(field, fieldSize);
    if (strnlen(field, fieldSize) != textLength) std::abort();
    for (size_t i = 0; i < textLength; ++i) {
        const auto c = uint8_t(field[i]);
        if (c < 0x20 || c > 0x7E || (c != in[1 + i] && c != '?')) std::abort();
    }
    for (size_t i = fieldSize; i < sizeof field; ++i)
        if (field[i] != kGuard) std::abort();
}

void CheckTableName(const uint8_t* in) {
    const uint16_t vid = uint16_t(in[0] | in[1] << 8) ^ vrs::kVendorId;  // 0 for ours
    const uint16_t pid = uint16_t(in[2] | in[3] << 8);
    const size_t fieldSize = in[4] % 40;
    char field[40 + 8];
    std::memset(field, kGuard, sizeof field);
    const bool found = DeviceStrings::NameFromTable(field, fieldSize, vid, pid);
    const std::string_view name = vid == vrs::kVendorId ? vrs::modelNameOf(pid) : std::string_view{};
    if (found != (!name.empty() && fieldSize > 0)) std::abort();
    if (!found) {
        for (const char c : field)
            if (c != kGuard) std::abort();
        return;
    }
    const size_t length = strnlen(field, fieldSize);
    if (length == fieldSize || length != std::min(name.size(), fieldSize - 1) ||
        std::memcmp(field, name.data(), length) != 0)
        std::abort();
    for (size_t i = fieldSize; i < sizeof field; ++i)
        if (field[i] != kGuard) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t head[7 + DeviceStrings::kMaxPorts] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    CheckPath(head);
    CheckTableName(head);
    if (size >= 1) CheckText(data, size);
    return 0;
}
