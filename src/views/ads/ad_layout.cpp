/*
 * Picks, sizes and labels ads through static functions that keep no state. The list functions
 * exist for typed lists and for QML's variant lists, the latter converting on the way in and out.
 */
#include "views/ads/ad_layout.h"

#include <algorithm>

namespace quenna {

QList<AdItem> AdLayout::bannerItems(const QList<AdItem>& items) {
    QList<AdItem> shown;
    for (const AdItem& item : items) {
        if (shown.size() == 2)
            break;
        if (item.hasLocalImage())
            shown.append(item);
    }
    return shown;
}

QVariantList AdLayout::bannerItems(const QVariantList& items) {
    return toVariantList(bannerItems(fromVariantList(items)));
}

// A 1000 × 400 player gives 420 × 288: 560 is cut to the upper limit, 288 lies within its range.
QSizeF AdLayout::overlayBox(double width, double height) {
    return QSizeF(std::clamp(0.56 * width, 180.0, 420.0), std::clamp(0.72 * height, 160.0, 420.0));
}

QSizeF AdLayout::fitInside(double imageWidth, double imageHeight, double boxWidth, double boxHeight) {
    if (imageWidth <= 0 || imageHeight <= 0)
        return QSizeF(0, 0);
    // The tighter side decides: 800 × 400 in a 420 × 288 box scales by 0.525 to 420 × 210. The 1.0
    // keeps small pictures at their own size.
    const double scale = std::min({boxWidth / imageWidth, boxHeight / imageHeight, 1.0});
    return QSizeF(imageWidth * scale, imageHeight * scale);
}

QString AdLayout::textLine(const AdItem& item) {
    return item.title.isEmpty() ? item.url : item.title;
}

QString AdLayout::accessibleName(const AdItem& item) {
    return item.title.isEmpty() ? QStringLiteral("广告") : QStringLiteral("广告：") + item.title;
}

QVariantList AdLayout::toVariantList(const QList<AdItem>& items) {
    QVariantList list;
    list.reserve(items.size());
    for (const AdItem& item : items)
        list.append(QVariant::fromValue(item));
    return list;
}

QList<AdItem> AdLayout::fromVariantList(const QVariantList& items) {
    QList<AdItem> list;
    // Values that are not ads are dropped, so the result can be shorter than the input.
    for (const QVariant& value : items)
        if (value.canConvert<AdItem>())
            list.append(value.value<AdItem>());
    return list;
}

} // namespace quenna
