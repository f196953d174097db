#include "models/video_page.h"

#include "core/errors.h"

namespace quenna {

VideoPage VideoPage::fromReply(const Json& reply, const QString& defaultSource) {
    VideoPage page;
    if (const Json* list = fieldOf(reply, "list"); list && !list->is_null()) {
        if (!list->is_array())
            throw TypeError(QStringLiteral("\"list\" is not an array"));
        for (const Json& item : *list) {
            if (!item.is_object())
                throw TypeError(QStringLiteral("a \"list\" element is not an object"));
            page.list.append(VideoSummary::fromCatalogJson(item, defaultSource));
        }
    }
    page.page = numberOr(reply, "page", 1);
    page.pageCount = numberOr(reply, "pagecount", 0);
    numberOf(reply, "limit"); // must be a number when present; its value is not kept
    page.total = numberOr(reply, "total", page.list.size());
    return page;
}

} // namespace quenna
