/*
 * Splits whole seconds by division and remainder, so 3725999 ms becomes 3725 s and reads 1:02:05.
 */
#include "views/player/playback_time_text.h"

#include <algorithm>

namespace quenna {

QString playbackTimeText(qint64 ms) {
    const qint64 total = std::max<qint64>(ms, 0) / 1000;
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    // Minutes go unpadded here, so 65 s reads 1:05.
    if (h == 0)
        return QString::number(m) + u':' + two(s);
    return QString::number(h) + u':' + two(m) + u':' + two(s);
}

} // namespace quenna
