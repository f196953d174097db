#pragma once
// Prepares an episode address for the player. An embedded HLS playlist that the embedding service
// answers with a redirect is fetched here instead: the playlist chain is flattened into one media
// playlist with absolute addresses and without inserted ad segments (the playlist text's work),
// and the result is played from a private local file. Every failure ends in a playable fallback
// address.

#include "services/hls_playlist_text.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace quenna {

class Clock;
class HttpClient;
class Paths;

// The address to give to the player after preparation.
struct HlsPreparedMedia {
    // The address as passed in (untrimmed), the redirect target, or the file: URI of the local playlist.
    QString url;
    bool isLocal = false;
    // Status of the probe; absent when no probe was made or it failed.
    std::optional<int> probeStatus;

    bool operator==(const HlsPreparedMedia&) const = default;
};

class HlsPrepareService {
public:
    // Bounds against hostile servers, far above any real stream: redirects one playlist fetch may
    // follow, and each playlist body (a playlist over it fails like an unusable reply). The bounds
    // of the whole chain are the playlist text's.
    static constexpr int kMaxRedirects = 20;
    static constexpr qint64 kMaxPlaylistBytes = 16LL * 1024 * 1024;

    HlsPrepareService(const Paths& paths, Clock& clock);
    // Sends through the given client (the program's one connection pool), which must outlive every
    // preparation; the form above makes a client of its own.
    HlsPrepareService(const Paths& paths, Clock& clock, HttpClient& http);
    ~HlsPrepareService();
    HlsPrepareService(const HlsPrepareService&) = delete;
    HlsPrepareService& operator=(const HlsPrepareService&) = delete;

    // Never fails. A preparation still running when the service is disposed or destroyed finishes
    // safely and falls back instead of writing a file.
    QCoro::Task<HlsPreparedMedia> prepare(QString rawUrl);
    // Closes the HTTP client, deletes every playlist file this instance wrote, empties the cache.
    void dispose();

    // The local playlist files written so far (paths).
    QStringList temporaryFiles() const;

    // Fetches one playlist, following up to kMaxRedirects redirects: the fetcher of every playlist
    // walk. The body comes back as checked UTF-8 without a byte order mark.
    static QCoro::Task<HlsPlaylistText::FetchedPlaylist> fetchPlaylist(HttpClient& http, QUrl uri,
                                                                       QUrl referer);

private:
    struct State;
    static QCoro::Task<HlsPreparedMedia> run(std::shared_ptr<State> state, QString rawUrl);
    static QCoro::Task<HlsPreparedMedia> clientRewrite(std::shared_ptr<State> state, QString rawUrl,
                                                       QUrl target, int status);

    // Shared with running preparations, so that they outlive a dispose or the service itself.
    std::shared_ptr<State> m_state;
};

} // namespace quenna
