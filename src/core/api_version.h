#pragma once

namespace quenna {

// The catalog API version this client speaks; directories, probes and catalog replies must carry it.
inline constexpr int kClientApiVersion = 1;

} // namespace quenna
