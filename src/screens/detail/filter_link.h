#pragma once
// One filter link of a title: the chip that opens the catalog filtered by one of its areas,
// classes or its year.

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

struct FilterLink {
    Q_GADGET
    QML_VALUE_TYPE(filterLink)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString value MEMBER value)

public:
    // "area", "class" or "year".
    QString kind;
    // The Material icon's ligature name.
    QString icon;
    QString value;

    bool operator==(const FilterLink&) const = default;
};

} // namespace quenna
