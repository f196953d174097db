/*
 * Keeps a rectangle as a JSON object at one path. Failures stay silent: load() returns nullopt and
 * save() just returns. load() hands back the stored size unclamped, since enforceMinimum() is a
 * separate step.
 */
#include "window_frame_store.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

std::optional<QRect> WindowFrameStore::load() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QRect frame(object.value(QStringLiteral("x")).toInt(), object.value(QStringLiteral("y")).toInt(),
                      object.value(QStringLiteral("width")).toInt(),
                      object.value(QStringLiteral("height")).toInt());
    // Unparsable JSON yields an empty object whose numbers read as 0, so this check rejects
    // damaged files too.
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    return frame;
}

void WindowFrameStore::save(const QRect& frame) const {
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QJsonObject object{{QStringLiteral("x"), frame.x()},
                             {QStringLiteral("y"), frame.y()},
                             {QStringLiteral("width"), frame.width()},
                             {QStringLiteral("height"), frame.height()}};
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    // The old file is replaced only here, so a failed write leaves the previous frame intact.
    file.commit();
}

QRect WindowFrameStore::enforceMinimum(const QRect& frame) {
    // For example, 800x700 becomes 1024x700.
    return QRect(frame.topLeft(),
                 QSize(std::max(frame.width(), kMinimumWidth), std::max(frame.height(), kMinimumHeight)));
}
