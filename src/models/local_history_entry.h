#pragma once
// One title in a source's watch history: the episode last watched and how far.

#include "models/video_summary.h"

namespace quenna {

struct LocalHistoryEntry {
    VideoSummary video;
    qint64 episode = 0;    // zero-based index of the episode last watched
    qint64 positionMs = 0; // playback position
    qint64 durationMs = 0; // the episode's duration; 0 when unknown

    bool operator==(const LocalHistoryEntry&) const = default;
};

} // namespace quenna
