/*
 * Reads one catalog title, taking every field but the pid as text, so a numeric id 42 becomes
 * "42".
 */
#include "models/video_summary.h"

#include "core/display_text.h"

namespace quenna {

VideoSummary VideoSummary::fromCatalogJson(const Json& object, const QString& defaultSource) {
    VideoSummary video;
    video.id = textOf(object, "id");
    // Null takes the default as well, but an empty string is kept.
    video.source = textOf(object, "source", defaultSource);
    // Strict: the string "12" raises TypeError, while absent or null gives 0.
    video.pid = numberOr(object, "pid", 0);
    video.name = singleLineText(textOf(object, "name"));
    video.image = textOf(object, "image");
    video.type = singleLineText(textOf(object, "type"));
    video.videoClass = singleLineText(textOf(object, "class"));
    video.year = singleLineText(textOf(object, "year"));
    video.duration = singleLineText(textOf(object, "duration"));
    return video;
}

} // namespace quenna
