/*
 * Each create() call picks the manager class by the tuned flag and attaches a size-limited disk
 * cache before returning it.
 */
#include "disk_cache_network_factory.h"

#include "image_network_manager.h"

#include <QNetworkDiskCache>
#include <utility>

namespace bench_support {

DiskCacheNetworkFactory::DiskCacheNetworkFactory(QString directory, qint64 maximumBytes, bool tuned)
    : m_directory(std::move(directory)), m_maximumBytes(maximumBytes), m_tuned(tuned) {}

QNetworkAccessManager* DiskCacheNetworkFactory::create(QObject* parent) {
    QNetworkAccessManager* manager =
        m_tuned ? new ImageNetworkManager(parent) : new QNetworkAccessManager(parent);
    auto* cache = new QNetworkDiskCache(manager);
    // Without a directory QNetworkDiskCache stores nothing, so this comes before the manager gets
    // the cache.
    cache->setCacheDirectory(m_directory);
    cache->setMaximumCacheSize(m_maximumBytes);
    manager->setCache(cache);
    return manager;
}

} // namespace bench_support
