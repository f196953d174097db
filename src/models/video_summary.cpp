/*
 * Maps a title to and from a catalog JSON object, using the same nine keys both ways. Reading
 * passes the display texts through singleLineText, while id, source and image stay as textOf
 * returns them, so identity and address are not altered.
 */
#include "models/video_summary.h"

#include "core/display_text.h"

namespace quenna {

VideoSummary VideoSummary::fromCatalogJson(const Json& object, const QString& defaultSource) {
    VideoSummary video;
    video.id = textOf(object, "id");
    video.source = textOf(object, "source", defaultSource);
    video.pid = numberOr(object, "pid", 0);
    video.name = singleLineText(textOf(object, "name"));
    video.image = textOf(object, "image");
    video.type = singleLineText(textOf(object, "type"));
    video.videoClass = singleLineText(textOf(object, "class"));
    video.year = singleLineText(textOf(object, "year"));
    video.duration = singleLineText(textOf(object, "duration"));
    return video;
}

Json VideoSummary::toCatalogJson() const {
    Json object = Json::object();
    object["id"] = toStd(id);
    // Written even when empty: an absent key would be read back as defaultSource, giving the title
    // another identity.
    object["source"] = toStd(source);
    object["pid"] = pid;
    object["name"] = toStd(name);
    object["image"] = toStd(image);
    object["type"] = toStd(type);
    object["class"] = toStd(videoClass);
    object["year"] = toStd(year);
    object["duration"] = toStd(duration);
    return object;
}

} // namespace quenna
