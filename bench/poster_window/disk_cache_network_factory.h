#pragma once
// Gives a QML engine network managers over a QNetworkDiskCache in one directory, the way Qt Quick
// apps give plain Image items a disk cache. The engine asks from more than one thread (Qt Quick's
// image loader has a manager of its own on its loading thread), so create() touches no shared state;
// each manager has a cache object of its own over the same directory.

#include <QQmlNetworkAccessManagerFactory>
#include <QString>

namespace bench_support {

class DiskCacheNetworkFactory : public QQmlNetworkAccessManagerFactory {
public:
    // tuned: ImageNetworkManager instead of Qt's own manager.
    DiskCacheNetworkFactory(QString directory, qint64 maximumBytes, bool tuned);

    QNetworkAccessManager* create(QObject* parent) override;

private:
    const QString m_directory;
    const qint64 m_maximumBytes;
    const bool m_tuned;
};

} // namespace bench_support
