/*
 * Builds a title's detail from a reply, giving the title and its related titles the same default
 * source.
 */
#include "models/video_detail.h"

#include "core/display_text.h"
#include "core/errors.h"

namespace quenna {

VideoDetail VideoDetail::fromReply(const Json& reply, const QString& defaultSource) {
    const Json* data = fieldOf(reply, "data");
    if (!data || !data->is_object())
        throw TypeError(QStringLiteral("detail \"data\" is not an object"));
    VideoDetail detail;
    detail.summary = VideoSummary::fromCatalogJson(*data, defaultSource);
    detail.area = singleLineText(textOf(*data, "area"));
    detail.content = runningText(textOf(*data, "content"));
    detail.episodes = Episode::parsePlayText(textOf(*data, "play"));
    // Related titles are optional: an absent, null or non-array value leaves the list empty. A
    // wrongly typed "pid" inside one of them still raises TypeError and fails the whole detail.
    if (const Json* like = fieldOf(*data, "like"); like && like->is_array())
        for (const Json& item : *like)
            if (item.is_object())
                detail.like.append(VideoSummary::fromCatalogJson(item, defaultSource));
    return detail;
}

} // namespace quenna
