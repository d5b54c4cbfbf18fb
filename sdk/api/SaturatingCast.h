// Narrowing a caller's number to the width a camera operation takes. The camera
// clamps to its own range, so a value beyond the narrow type must arrive as that
// type's nearest end, never as its low bits: 2^32 + 3 is the largest gain, not 3.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace vrs {

template <std::integral To, std::integral From>
constexpr To SaturatingCast(From v) {
    if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
}

// Truncated toward zero; beyond 64 bits it saturates. NaN has no integer.
inline std::optional<int64_t> TruncateToInt64(double v) {
    if (std::isnan(v)) return std::nullopt;
    constexpr double kTwo63 = 9223372036854775808.0;
    if (v >= kTwo63) return std::numeric_limits<int64_t>::max();
    if (v <= -kTwo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(v));
}

}  // namespace vrs
