/*
 * Stateless rules that the poster loader consults before a load, for its decode size, and after a
 * failure, for whether to retry.
 */
#include "views/posters/poster_load_rules.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>

namespace quenna {

bool validRemoteUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Strict parsing rejects malformed addresses that Qt's default tolerant mode would try to
    // repair.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool isPermanentHttpFailure(const QString& description) {
    static const std::array<QString, 6> phrases{
        QStringLiteral("statuscode: 404"), QStringLiteral("status code: 404"), QStringLiteral("http 404"),
        QStringLiteral("statuscode: 410"), QStringLiteral("status code: 410"), QStringLiteral("http 410"),
    };
    // The phrases are lower case, so the text must be lowered before the search.
    const QString lower = description.toLower();
    return std::any_of(phrases.begin(), phrases.end(),
                       [&](const QString& phrase) { return lower.contains(phrase); });
}

QSize posterDecodeSize(double boxWidth, double boxHeight, double devicePixelRatio) {
    const auto side = [devicePixelRatio](double box) {
        if (std::isnan(box) || std::isinf(box) || box <= 0)
            return -1;
        const double pixels = std::round(box * devicePixelRatio);
        // At ratio 2 a box side of 150 gives 300, 20 gives 40 raised to 64, and 1200 gives 2400
        // cut to 1600.
        return int(std::clamp(pixels, 64.0, 1600.0));
    };
    return QSize(side(boxWidth), side(boxHeight));
}

} // namespace quenna
