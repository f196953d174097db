#include "models/video_page.h"

#include "core/errors.h"

#include <algorithm>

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
    // Counts beyond what a page number can hold, or below zero, say nothing useful: they are
    // clamped here once, so that no screen turns 2^31 pages into a negative number.
    page.page = std::clamp<qint64>(numberOr(reply, "page", 1), 1, kMaxCount);
    page.pageCount = std::clamp<qint64>(numberOr(reply, "pagecount", 0), 0, kMaxCount);
    numberOf(reply, "limit"); // must be a number when present; its value is not kept
    // A negative total is read as none given.
    const qint64 total = numberOr(reply, "total", page.list.size());
    page.total = total < 0 ? page.list.size() : std::min(total, kMaxCount);
    return page;
}

} // namespace quenna
