#pragma once
// The rules of the ad views: which ads of a pair have a picture to show, how a pair is arranged,
// how large the player overlay may be, what a text ad's line says. The views only lay out.

#include "models/ad_item.h"

#include <QList>
#include <QObject>
#include <QSizeF>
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
    // Two banners share one row from 700 logical pixels; otherwise they are stacked.
    Q_INVOKABLE static bool bannerPairSideBySide(double width, int count) {
        return width >= 700 && count >= 2;
    }
    // The box the player overlay's picture must fit in: 0.56 × the width clamped to 180..420 and
    // 0.72 × the height clamped to 160..420.
    Q_INVOKABLE static QSizeF overlayBox(double width, double height);
    // The picture's size inside the box, whole and never enlarged.
    Q_INVOKABLE static QSizeF fitInside(double imageWidth, double imageHeight, double boxWidth,
                                        double boxHeight);
    // The line a text ad shows: its title, or its address when the title is empty.
    Q_INVOKABLE static QString textLine(const quenna::AdItem& item);
    // The accessible name of an image ad: its title after "广告：", or "广告".
    Q_INVOKABLE static QString accessibleName(const quenna::AdItem& item);

    static QVariantList toVariantList(const QList<AdItem>& items);
    static QList<AdItem> fromVariantList(const QVariantList& items);
};

} // namespace quenna
