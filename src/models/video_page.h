#pragma once
// One page of a catalog list or search.

#include "models/video_summary.h"

#include <QList>

namespace quenna {

struct VideoPage {
    QList<VideoSummary> list;
    qint64 page = 1;
    qint64 pageCount = 0;
    qint64 total = 0;

    // Reads a list or search reply: every "list" element must be an object; "page", "pagecount",
    // "limit" and "total", when present, must be numbers (TypeError otherwise).
    static VideoPage fromReply(const Json& reply, const QString& defaultSource);

    bool operator==(const VideoPage&) const = default;
};

} // namespace quenna
