/*
 * Holds the stateless rules for showing ads, and converts between typed lists and the variant
 * lists QML passes. The QML form of bannerItems() unwraps its list, applies the typed one and
 * wraps the result.
 */
#include "views/ads/ad_layout.h"

namespace quenna {

QList<AdItem> AdLayout::bannerItems(const QList<AdItem>& items) {
    QList<AdItem> shown;
    for (const AdItem& item : items) {
        if (shown.size() == 2)
            break;
        // Ads without a local picture do not use up a place: if only the first of four lacks one,
        // the second and third are shown.
        if (item.hasLocalImage())
            shown.append(item);
    }
    return shown;
}

QVariantList AdLayout::bannerItems(const QVariantList& items) {
    return toVariantList(bannerItems(fromVariantList(items)));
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
    // Values that cannot become an AdItem are dropped silently, so the result may be shorter than
    // the input.
    for (const QVariant& value : items)
        if (value.canConvert<AdItem>())
            list.append(value.value<AdItem>());
    return list;
}

} // namespace quenna
