#pragma once
// A title's detail page: the summary, area, synopsis, episodes and related titles.

#include "models/episode.h"
#include "models/video_summary.h"

namespace quenna {

struct VideoDetail {
    VideoSummary summary;
    QString area;
    QString content;
    QList<Episode> episodes;
    QList<VideoSummary> like;

    // Reads a detail reply: "data" must be an object (TypeError otherwise); "like" elements that are
    // not objects are skipped.
    static VideoDetail fromReply(const Json& reply, const QString& defaultSource);

    bool operator==(const VideoDetail&) const = default;
};

} // namespace quenna
