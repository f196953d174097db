#pragma once
// The rules of the ad views: which ads of a pair have a picture to show, what a text ad's line
// and an image ad's accessible name say. How the views arrange them is theirs.

#include "models/ad_item.h"

#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class AdLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The first two items that have a cached picture, in order.
    static QList<AdItem> bannerItems(const QList<AdItem>& items);
    Q_INVOKABLE static QVariantList bannerItems(const QVariantList& items);
    // The line a text ad shows: its title, or its address when the title is empty.
    Q_INVOKABLE static QString textLine(const quenna::AdItem& item);
    // The accessible name of an image ad: its title after "广告：", or "广告".
    Q_INVOKABLE static QString accessibleName(const quenna::AdItem& item);

    static QVariantList toVariantList(const QList<AdItem>& items);
    static QList<AdItem> fromVariantList(const QVariantList& items);
};

} // namespace quenna
