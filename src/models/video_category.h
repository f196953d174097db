#pragma once
// A catalog category, named by its text everywhere (also as the list filter "type").

#include "core/json_text.h"

#include <QList>
#include <QString>

namespace quenna {

struct VideoCategory {
    QString name; // kept as received, not trimmed

    // Reads a category reply: "data"."types", object elements only, blank names dropped, reply order
    // kept. A present non-number "id" or "pid" raises TypeError.
    static QList<VideoCategory> listFromReply(const Json& reply);

    bool operator==(const VideoCategory&) const = default;
};

} // namespace quenna
