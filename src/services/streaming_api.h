#pragma once
// The one client of the catalog service: every operation is a GET on the node the endpoint manager
// chose, with the reply envelope checked and one failover for node faults.

#include "core/json_text.h"
#include "models/video_category.h"
#include "models/video_detail.h"
#include "models/video_page.h"
#include "platform/http_client.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace quenna {

class AdService;
class Clock;
class EndpointManager;
class Paths;
class PreferenceStore;
class UrlOpener;

class StreamingApi : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalog client is made once by the program")
public:
    using Query = QList<QPair<QString, QString>>;

    static constexpr std::chrono::milliseconds kRequestTimeout{8000};
    // The largest catalog reply read; a longer one is a node fault.
    static constexpr qint64 kMaxReplyBytes = 16LL * 1024 * 1024;
    // Acknowledgements of a report are a line of text.
    static constexpr qint64 kMaxReportReplyBytes = 64LL * 1024;

    // Creates the one ad service, whose configuration comes from this client's config(); both send
    // through the program's one HTTP client. Nothing here touches the network or the disk.
    StreamingApi(EndpointManager& endpoints, HttpClient& http, PreferenceStore& store, const Paths& paths,
                 Clock& clock, UrlOpener& opener, QObject* parent = nullptr);
    ~StreamingApi() override;
    StreamingApi(const StreamingApi&) = delete;
    StreamingApi& operator=(const StreamingApi&) = delete;

    EndpointManager& endpoints() { return m_endpoints; }
    AdService& ads() { return *m_ads; }
    // Tests shorten the per-request time-out; the application keeps the default.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The last non-empty "server_version" seen in a catalog reply.
    const std::optional<QString>& serverVersion() const { return m_serverVersion; }

    QCoro::Task<QList<VideoSummary>> index();
    QCoro::Task<QList<VideoCategory>> categories();
    QCoro::Task<VideoPage> listPage(int page, QString area = {}, QString type = {}, QString videoClass = {},
                                    QString year = {});
    QCoro::Task<VideoPage> searchPage(QString keyword, int page);
    QCoro::Task<VideoDetail> detail(QString id);
    // The runtime configuration "data" object; its support address and pages are kept in the store.
    QCoro::Task<Json> config();
    // Sends a playback problem report; one attempt, no failover. Returns the server's acknowledgement.
    QCoro::Task<QString> reportPlayback(QString content, QString play, QString title, QString url);

private:
    // The request frame: at most two attempts, the second after a failover.
    QCoro::Task<Json> get(Query params);

    // Checks one reply (status and body) against the envelope rules and returns the reply object.
    // Raises ApiBusinessException or ApiVersionMismatchException for answers that must not be
    // retried, and other errors for node faults. Stores a non-empty "server_version".
    Json checkReply(int status, const QByteArray& body);

    QCoro::Task<QString> nodeOrResolve();
    QString defaultSource() const;

    EndpointManager& m_endpoints;
    PreferenceStore& m_store;
    HttpClient& m_client;
    std::optional<QString> m_serverVersion;
    std::unique_ptr<AdService> m_ads;
    std::chrono::milliseconds m_timeout = kRequestTimeout;
};

} // namespace quenna
