#include "models/video_summary.h"

namespace quenna {

VideoSummary VideoSummary::fromCatalogJson(const Json& object, const QString& defaultSource) {
    VideoSummary video;
    video.id = textOf(object, "id");
    video.source = textOf(object, "source", defaultSource);
    video.pid = numberOr(object, "pid", 0);
    video.name = textOf(object, "name");
    video.image = textOf(object, "image");
    video.type = textOf(object, "type");
    video.videoClass = textOf(object, "class");
    video.year = textOf(object, "year");
    video.duration = textOf(object, "duration");
    return video;
}

} // namespace quenna
