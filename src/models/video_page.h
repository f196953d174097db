#pragma once
// One page of a catalog list or search.

#include "models/video_summary.h"

#include <QList>
#include <limits>

namespace quenna {

struct VideoPage {
    QList<VideoSummary> list;
    qint64 page = 1;
    qint64 pageCount = 0;
    qint64 total = 0;

    // The largest page number, page count and total kept; they fit an int.
    static constexpr qint64 kMaxCount = std::numeric_limits<int>::max();

    // Reads a list or search reply: every "list" element must be an object; "page", "pagecount",
    // "limit" and "total", when present, must be numbers (TypeError otherwise). "page" is clamped
    // to 1..kMaxCount and "pagecount" to 0..kMaxCount; "total" is at most kMaxCount, and a
    // negative one counts the list, as an absent one does.
    static VideoPage fromReply(const Json& reply, const QString& defaultSource);

    bool operator==(const VideoPage&) const = default;
};

} // namespace quenna
