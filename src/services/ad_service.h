#pragma once
// The advertisements of the client: reads the ad token and pack address from the server's runtime
// configuration, downloads the pack and every image it names into a per-token cache under the
// application-data directory, commits the list to disk with an atomic replace, and keeps the
// enabled ads in memory for pick(). Never reports a failure: what went wrong leaves the previous
// ads in use. Clicks are reported to the node's tracking endpoint and opened in the browser.
// The cache's file work (syncs, renames, deletions, reads) runs in issue order on a file thread of
// the service's own; the service waits for it when it is destroyed.

#include "core/json_text.h"
#include "models/ad_group.h"
#include "models/ad_item.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

namespace quenna {

class Clock;
class EndpointManager;
class HttpClient;
class Paths;
class PreferenceStore;
class UrlOpener;

class AdService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The ad service is made once by the catalog client")
public:
    // Returns the "data" object of the server's runtime configuration.
    using ConfigFetcher = std::function<QCoro::Task<Json>()>;
    // Returns a uniformly drawn index in 0..n-1.
    using RandomIndex = std::function<int(int)>;
    // Called with a step's name before each file step of a commit; throwing fails that step. Runs
    // on the file thread: it must not touch objects of the UI thread.
    using FileStepHook = std::function<void(const QString& step)>;

    static constexpr qint64 kMaxImageBytes = 10LL * 1024 * 1024;
    // An ad pack is a list of a few dozen short records; this leaves it ample room.
    static constexpr qint64 kMaxPackBytes = 4LL * 1024 * 1024;
    static constexpr qint64 kMaxTrackReplyBytes = 64LL * 1024;
    static constexpr std::chrono::seconds kRefreshInterval{3600};

    // No input or output happens here. Without a generator, pick() draws from a Mersenne Twister
    // seeded by the system's random device.
    AdService(ConfigFetcher fetchConfig, EndpointManager& endpoints, HttpClient& http, PreferenceStore& store,
              const Paths& paths, Clock& clock, UrlOpener& opener, RandomIndex random = {},
              QObject* parent = nullptr);
    ~AdService() override;

    // Loads the cached ads of the selected source's remembered token, starts the hourly refresh
    // (once) and starts a refresh without waiting for it.
    QCoro::Task<void> initialize();
    // Downloads and commits the pack when it is due; never fails.
    QCoro::Task<void> refresh();
    // Forgets the ads of the previous source, loads the new source's cache, then refreshes.
    QCoro::Task<void> sourceChanged();
    // Forgets the ads and deletes every cached file; the remembered tokens stay. Never fails.
    QCoro::Task<void> clearCache();

    // Up to limit enabled ads of the group, in random order, skipping excluded marks and, for the
    // image groups, ads whose image file is missing.
    QList<AdItem> pick(AdGroup group, int limit, const QStringList& excludeMarks = {});
    // Opens the ad's address in the browser and reports the click without waiting for the report;
    // only http and https addresses do anything. height and width are the window's size in logical
    // pixels.
    void openAd(const AdItem& item, const QString& placement, double height, double width);
    // openAd for the ad views.
    Q_INVOKABLE void openAdFromView(const quenna::AdItem& item, const QString& placement, double height,
                                    double width);

    bool isRefreshing() const { return m_refreshing; }
    // A pack is being downloaded for a source whose pack this run has not seen yet (first start, a
    // new source, after cleaning): its ads will arrive after the page is shown. False while the
    // runtime configuration is still being read, and for a source that names no pack.
    bool isFetchingFirstPack() const { return m_fetchingPack && !m_fetchedAtMs; }
    // The in-memory list (enabled ads of the current token, pack order), for diagnosis.
    const QList<AdItem>& items() const { return m_items; }
    std::optional<QString> token() const { return m_token; }
    std::optional<qint64> fetchedAtMs() const { return m_fetchedAtMs; }
    QString rootPath() const;

    void setFileStepHook(FileStepHook hook) { m_fileStepHook = std::move(hook); }

    // Reads the cached ads of the selected source's remembered token into memory; no download.
    QCoro::Task<void> loadRememberedToken();
    // Makes the committed pack of the token the in-memory list; an unreadable cache empties the list,
    // a missing one leaves it.
    QCoro::Task<void> loadTokenCache(QString token);
    // Writes the pack of the token to its cache directory with an atomic replace, stamped with the
    // clock's time; throws when a file step fails, leaving the previous pack on disk.
    QCoro::Task<void> commit(QString token, QString packUrl, QList<AdItem> items);
    // Completes once the file work issued before it (such as a cleaning nobody waits for) is done.
    QCoro::Task<void> fileWorkDone();

    // Whether an ad belongs to a group by its mark (and, for image groups, its downloaded image).
    static bool belongsTo(const AdItem& item, AdGroup group);

Q_SIGNALS:
    // The in-memory list was replaced (cache load, source change, committed refresh, cache clearing).
    void adsChanged();
    // A refresh ended, whatever its outcome.
    void refreshFinished();
    // A click report ended, whatever its outcome.
    void clickTracked();

private:
    void onRefreshTick();
    QCoro::Task<void> refreshSteps();
    // Throws on a failed image; returns the items with localPic set.
    QCoro::Task<QList<AdItem>> prepareImages(QString token, QList<AdItem> items);
    QCoro::Task<void> cleanupUnusedImages(QString token, QList<AdItem> items);
    QCoro::Task<void> trackClick(AdItem item, QString placement, double height, double width);
    QCoro::Task<QString> downloadImage(QString directory, AdItem item);

    ConfigFetcher m_fetchConfig;
    EndpointManager& m_endpoints;
    HttpClient& m_http;
    PreferenceStore& m_store;
    const Paths& m_paths;
    Clock& m_clock;
    UrlOpener& m_opener;
    RandomIndex m_random;
    FileStepHook m_fileStepHook;

    QList<AdItem> m_items;
    std::optional<QString> m_token;
    std::optional<qint64> m_fetchedAtMs;
    QTimer m_refreshTimer;
    bool m_refreshTimerCreated = false;
    bool m_refreshing = false;
    bool m_fetchingPack = false;
    std::optional<QString> m_clientVersion;
    QThreadPool m_fileThread; // last: destroyed first, waiting for the file work still running
};

} // namespace quenna
