#pragma once
// Prepares an episode address for the player. An embedded HLS playlist that the embedding service
// answers with a redirect is fetched here instead: the playlist chain is flattened into one media
// playlist with absolute addresses, inserted ad segments are removed, and the result is played
// from a private local file. Every failure ends in a playable fallback address.

#include <QCoroTask>
#include <QSet>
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
    // Bounds of one preparation, far above any real stream, so that a hostile server cannot make
    // it recurse or fetch without end: playlists nested in playlists, and playlist fetches in all
    // (the first fetch included; each fetch may follow up to kMaxRedirects redirects on its own).
    static constexpr int kMaxPlaylistDepth = 8;
    static constexpr int kMaxPlaylistFetches = 64;
    static constexpr int kMaxRedirects = 20;
    // Bounds on what one preparation reads: each playlist body, and all of them together (counted
    // in characters of the decoded texts). A playlist over its bound fails like an unusable reply;
    // the whole preparation over its bound falls back to the redirect target.
    static constexpr qint64 kMaxPlaylistBytes = 16LL * 1024 * 1024;
    static constexpr qint64 kMaxPreparationBytes = 32LL * 1024 * 1024;

    // One fetched playlist: the final address after redirects (the base of its relative
    // references) and the response text.
    struct FetchedPlaylist {
        QUrl uri;
        QString body;
        bool operator==(const FetchedPlaylist&) const = default;
    };
    using PlaylistFetcher = std::function<QCoro::Task<FetchedPlaylist>(QUrl uri, QUrl referer)>;

    // The state of walking one playlist chain: how nested playlists are fetched, the texts already
    // met (a text met again contributes nothing, which breaks reference loops) and the fetch count.
    struct PlaylistWalk {
        PlaylistFetcher fetch;
        QSet<QString> seenTexts;
        int fetches = 0;
        qint64 characters = 0; // of all playlists fetched so far
    };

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
    // Writes text to a new playlist file under the private temporary directory and returns its path.
    QString _writeTemporaryPlaylist(const QString& text);

    // The steps below are public and static so that tests, benchmarks and fuzzers reach the text
    // handling without a network.
    static QCoro::Task<FetchedPlaylist> _fetchPlaylist(HttpClient& http, QUrl uri, QUrl referer);
    static QCoro::Task<QString> _processPlaylist(QString text, QUrl baseUri, PlaylistWalk& walk,
                                                 int depth = 0);
    static QString _removeInsertedAdsByDominantMediaPath(const QString& text);
    static QString _cleanupDiscontinuity(const QStringList& lines);
    static QString _rewriteTagUri(const QString& line, const QUrl& baseUri);
    static QUrl _absoluteUri(const QString& reference, const QUrl& base);
    static QString _mediaDirectory(const QString& line);
    static bool _isPlaylistUri(const QString& text);
    static bool _isEmbedPlaylist(const QUrl& uri);
    static bool _isHttp(const QUrl& uri);
    static bool _looksLikeHls(const QString& text);
    static QStringList _splitLines(const QString& text);
    static bool _isSegmentTag(const QString& line);
    static bool _isMediaLine(const QString& line);

private:
    struct State;
    static QCoro::Task<HlsPreparedMedia> run(std::shared_ptr<State> state, QString rawUrl);
    static QCoro::Task<HlsPreparedMedia> clientRewrite(std::shared_ptr<State> state, QString rawUrl,
                                                       QUrl target, int status);

    // Shared with running preparations, so that they outlive a dispose or the service itself.
    std::shared_ptr<State> m_state;
};

} // namespace quenna
