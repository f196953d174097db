#pragma once
// The network manager a Qt Quick app has to give its Image items so that a disk cache serves
// posters and no poster hangs. Qt Quick's image loader makes its requests itself, so the manager
// is the only place to change them:
// - By default a cached reply without freshness headers (the local server sends none)
//   is fetched again in full, and so it is with PreferCache; only AlwaysCache skips the server,
//   and it fails for an address the cache lacks, so it is asked only for those the cache holds.
// - The loader asks for HTTP pipelining; against a server that closes a connection after a few
//   requests (the local server closes one after five) a few replies then never finish, and the
//   loader has no time-out, so those posters stay loading.

#include <QNetworkAccessManager>

namespace bench_support {

class ImageNetworkManager : public QNetworkAccessManager {
public:
    explicit ImageNetworkManager(QObject* parent);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};

} // namespace bench_support
