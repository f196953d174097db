#pragma once
// The desktop program's memory of the main window's frame between runs: a small JSON file of its
// own, kept apart from the application's preference store, and the rule that brings a stored frame
// back onto the screens that exist now.

#include <QList>
#include <QRect>
#include <QString>
#include <optional>

namespace quenna {

class WindowFrameStore {
public:
    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 600;

    explicit WindowFrameStore(QString path) : m_path(std::move(path)) {}

    // The stored frame as written, any size; none when the file is missing or not a frame.
    std::optional<QRect> load() const;
    void save(const QRect& frame) const;

    // Raises each dimension below the minimum on its own, keeping the origin and the other dimension.
    static QRect enforceMinimum(const QRect& frame);
    // The frame to open with: at least the minimum size, no larger than the available area of the
    // screen it overlaps most (the first area when it overlaps none, as when its screen is gone), and
    // moved so that it lies within that area. Without any area only the minimum is applied.
    static QRect fitToScreens(const QRect& frame, const QList<QRect>& availableAreas);

private:
    QString m_path;
};

} // namespace quenna
