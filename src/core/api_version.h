#pragma once

#include <algorithm>
#include <limits>

namespace quenna {

// The catalog API version this client speaks; directories, probes and catalog replies must carry it.
inline constexpr int kClientApiVersion = 1;

// A server's API version as a mismatch carries it: a number beyond int reads as int's nearest end,
// never as its wrapped low bits (4294967297 is not version 1).
inline constexpr int clampApiVersion(long long version) {
    return static_cast<int>(
        std::clamp<long long>(version, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace quenna
