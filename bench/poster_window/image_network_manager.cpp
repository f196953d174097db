/*
 * Adjusts a copy of each request, then leaves the sending to Qt's manager: pipelining goes off,
 * and a cached GET stays local.
 */
#include "image_network_manager.h"

#include <QAbstractNetworkCache>
#include <QNetworkRequest>

namespace bench_support {

ImageNetworkManager::ImageNetworkManager(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* ImageNetworkManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                  QIODevice* outgoingData) {
    QNetworkRequest changed(request);
    changed.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, false);
    // metaData() is invalid for an address not in the cache, so a first GET keeps the caller's
    // load control.
    if (operation == GetOperation && cache() && cache()->metaData(request.url()).isValid())
        changed.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysCache);
    return QNetworkAccessManager::createRequest(operation, changed, outgoingData);
}

} // namespace bench_support
