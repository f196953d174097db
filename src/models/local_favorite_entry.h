#pragma once
// One title in a source's favorites list (the time it was added is stored but not kept here).

#include "models/video_summary.h"

namespace quenna {

struct LocalFavoriteEntry {
    VideoSummary video;

    bool operator==(const LocalFavoriteEntry&) const = default;
};

} // namespace quenna
