#pragma once
// One title as it appears in lists; source + id identify it across sources.

#include "core/json_text.h"

#include <QString>

namespace quenna {

struct VideoSummary {
    QString id;
    QString source;
    qint64 pid = 0;
    QString name;
    QString image;
    QString type;
    QString videoClass;
    QString year;
    QString duration;

    // Reads a catalog video object. A present non-number "pid" raises TypeError; an absent
    // "source" takes defaultSource (the selected source, or empty).
    static VideoSummary fromCatalogJson(const Json& object, const QString& defaultSource);

    bool operator==(const VideoSummary&) const = default;
};

} // namespace quenna
