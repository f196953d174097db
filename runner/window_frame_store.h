#pragma once
// The runner's memory of the main window's frame between runs: a small JSON file of its own,
// kept apart from the application's preference store.

#include <QRect>
#include <QString>
#include <optional>

class WindowFrameStore {
public:
    static constexpr int kMinimumWidth = 1024;
    static constexpr int kMinimumHeight = 600;

    explicit WindowFrameStore(QString path) : m_path(std::move(path)) {}

    std::optional<QRect> load() const;
    void save(const QRect& frame) const;

    // Raises each dimension below the minimum on its own, keeping the origin and the other dimension.
    static QRect enforceMinimum(const QRect& frame);

private:
    QString m_path;
};
