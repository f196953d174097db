#pragma once
// One title as it appears in lists; source + id identify it across sources.

#include "core/json_text.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

struct VideoSummary {
    Q_GADGET
    QML_VALUE_TYPE(videoSummary)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString source MEMBER source)
    Q_PROPERTY(qint64 pid MEMBER pid)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString image MEMBER image)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString videoClass MEMBER videoClass)
    Q_PROPERTY(QString year MEMBER year)
    Q_PROPERTY(QString duration MEMBER duration)

public:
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
    // The catalog object fromCatalogJson reads back as this very value, for what the client keeps.
    Json toCatalogJson() const;

    bool operator==(const VideoSummary&) const = default;
};

} // namespace quenna
