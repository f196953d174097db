/*
 * Keeps a window frame as a JSON object of four numbers and fits a frame to the screens at hand.
 * load() bounds the numbers but does not judge the size; that is left to fitToScreens(), which
 * raises the frame to the minimum, picks a screen, then shrinks and moves the frame. The fitting
 * functions are static and touch no file.
 */
#include "app/window_frame_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace quenna {

namespace {

// Far beyond any screen, and small enough that origin plus size never overflows an int.
constexpr double kCoordinateBound = 1 << 24;

std::optional<int> coordinate(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    // A missing name, a string or a null is not a double and gives no value.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    // The clamp comes before the cast, because casting a double outside int's range is undefined.
    // 12.9 gives 12, -12.9 gives -12 and 1e12 gives 16777216.
    return static_cast<int>(std::clamp(std::trunc(value.toDouble()), -kCoordinateBound, kCoordinateBound));
}

qint64 overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // Widened before multiplying: 65536 by 65536 would not fit in 32 bits.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

// Places a span of `length` at `start` inside [areaStart, areaStart + areaLength); a span longer than
// the area starts at the area's start.
int placeWithin(int start, int length, int areaStart, int areaLength) {
    // The max keeps last from falling below areaStart, which std::clamp requires. Start 1500,
    // length 1024 in an area from 0 to 1920: last is 896, so the span moves to 896.
    const int last = areaStart + std::max(0, areaLength - length);
    return std::clamp(start, areaStart, last);
}

} // namespace

std::optional<QRect> WindowFrameStore::load() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Text that is not JSON yields an empty object, so a damaged file ends like a missing one: no
    // frame.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const auto x = coordinate(object, QStringLiteral("x"));
    const auto y = coordinate(object, QStringLiteral("y"));
    const auto width = coordinate(object, QStringLiteral("width"));
    const auto height = coordinate(object, QStringLiteral("height"));
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRect(*x, *y, *width, *height);
}

void WindowFrameStore::save(const QRect& frame) const {
    // QSaveFile does not create directories, so the folder must exist before open().
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject object{{QStringLiteral("x"), frame.x()},
                             {QStringLiteral("y"), frame.y()},
                             {QStringLiteral("width"), frame.width()},
                             {QStringLiteral("height"), frame.height()}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The old file is replaced only here; a write cut short before this leaves the previous frame
    // intact.
    file.commit();
}

QRect WindowFrameStore::enforceMinimum(const QRect& frame) {
    return QRect(frame.topLeft(),
                 QSize(std::max(frame.width(), kMinimumWidth), std::max(frame.height(), kMinimumHeight)));
}

QRect WindowFrameStore::fitToScreens(const QRect& frame, const QList<QRect>& availableAreas) {
    const QRect raised = enforceMinimum(frame);
    if (availableAreas.isEmpty())
        return raised;
    QRect area = availableAreas.first();
    qint64 best = 0;
    for (const QRect& candidate : availableAreas) {
        const qint64 common = overlap(raised, candidate);
        // Strictly greater, so of two equal overlaps the earlier area wins, and with no overlap
        // the first area stays.
        if (common > best) {
            best = common;
            area = candidate;
        }
    }
    // A screen smaller than the minimum still gets the minimum: the window cannot be smaller.
    const int width = std::min(raised.width(), std::max(area.width(), kMinimumWidth));
    const int height = std::min(raised.height(), std::max(area.height(), kMinimumHeight));
    // The position is worked out from the final size. A 3000 by 2000 frame at (-50, 100) on a 1920
    // by 1040 area at the origin becomes 1920 by 1040 at (0, 0).
    return QRect(placeWithin(raised.x(), width, area.x(), area.width()),
                 placeWithin(raised.y(), height, area.y(), area.height()), width, height);
}

} // namespace quenna
