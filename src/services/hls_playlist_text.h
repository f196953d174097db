#pragma once
// The text side of preparing an HLS stream, without a network of its own: flattening a playlist
// chain (nested playlists come through a fetcher the caller gives) into one media playlist with
// absolute addresses, removing inserted ad segments by the dominant media directory, tidying the
// discontinuity markers, and the small predicates on lines and addresses. Bounded against hostile
// servers: nesting depth, number of fetches and characters read in all.

#include <QByteArray>
#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QIODevice;

namespace quenna {

class HlsPlaylistText {
public:
    // Playlists nested in playlists, and playlist fetches in all (the first fetch included).
    static constexpr int kMaxPlaylistDepth = 8;
    static constexpr int kMaxPlaylistFetches = 64;
    // All playlists of one preparation together, in characters of the decoded texts; over it the
    // whole flattening fails.
    static constexpr qint64 kMaxPreparationBytes = 32LL * 1024 * 1024;

    // One fetched playlist: the final address after redirects (the base of its relative
    // references) and the response text, as valid UTF-8 (the fetcher checks it, and drops a leading
    // byte order mark). It is read and kept in that form: a long playlist widened to UTF-16 would
    // take twice its size.
    struct FetchedPlaylist {
        QUrl uri;
        QByteArray body;
        bool operator==(const FetchedPlaylist&) const = default;
    };
    using PlaylistFetcher = std::function<QCoro::Task<FetchedPlaylist>(QUrl uri, QUrl referer)>;

    // The state of walking one playlist chain: how nested playlists are fetched, the texts already
    // met (a text met again contributes nothing, which breaks reference loops) and the fetch count.
    struct PlaylistWalk {
        PlaylistFetcher fetch;
        QSet<QByteArray> seenTexts;
        int fetches = 0;
        qint64 characters = 0; // of all playlists fetched so far
    };

    // The lines of a flattened playlist. They point into the fetched texts rather than copying
    // them, and are written out a piece at a time, so the prepared text is never held whole.
    class Lines {
    public:
        Lines();
        ~Lines();
        Lines(Lines&&) noexcept;
        Lines& operator=(Lines&&) noexcept;

        bool looksLikeHls() const;
        // Writes the lines joined with "\n" as UTF-8; false when the device refused a piece.
        bool write(QIODevice& device) const;
        QString joined() const;

    private:
        friend class HlsPlaylistText;
        struct Store;
        std::unique_ptr<Store> m_store;
    };

    // Flattens the chain that starts with first (already fetched and counted in walk.fetches):
    // nested playlists fetched through walk, ads removed, markers tidied.
    static QCoro::Task<Lines> flatten(FetchedPlaylist first, PlaylistWalk& walk);
};

} // namespace quenna
