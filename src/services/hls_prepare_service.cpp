#include "services/hls_prepare_service.h"

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "services/hls_playlist_rules.h"
#include "services/playback_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <map>

namespace quenna {

using namespace std::chrono_literals;

namespace {

const QString kLogTag = QStringLiteral("HLS_PREPARE");
constexpr auto kProbeTimeout = 8s;
constexpr auto kPlaylistTimeout = 15s;

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString textOf(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

HttpRequest playlistRequest(const QUrl& url, std::chrono::milliseconds timeout) {
    HttpRequest request = HttpRequest::get(url, timeout);
    request.followRedirects = false;
    request.maxRedirects = 0;
    request.timeoutScope = HttpRequest::TimeoutScope::HeadersOnly;
    request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/5.0")));
    return request;
}

QString playlistTooLarge() {
    return QStringLiteral("playlist larger than %1 bytes").arg(HlsPrepareService::kMaxPlaylistBytes);
}

// Runs bytes through decoder only for its verdict (hasError), a little at a time, throwing the
// decoded text away: the playlist is kept as UTF-8. Fed in pieces as they arrive, the decoder
// carries a character that spans two of them; one cut off at the very end is no error, decoding
// leaves it out (see dropCutCharacter).
void checkUtf8(QStringDecoder& decoder, QByteArrayView bytes) {
    constexpr qsizetype kPiece = 16 * 1024;
    QString scratch;
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        const QByteArrayView piece = bytes.sliced(at, std::min(kPiece, bytes.size() - at));
        scratch.resize(decoder.requiredSpace(piece.size()));
        decoder.appendToBuffer(scratch.data(), piece);
    }
}

// Valid UTF-8 without a character cut off at its end, which decoding would leave out as well.
void dropCutCharacter(QByteArray& utf8) {
    qsizetype lead = utf8.size();
    while (lead > 0 && utf8.size() - lead < 4 && (static_cast<unsigned char>(utf8[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return;
    const auto byte = static_cast<unsigned char>(utf8[lead - 1]);
    const qsizetype length = byte < 0xC0 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (utf8.size() - (lead - 1) < length)
        utf8.truncate(lead - 1);
}

// Whether valid UTF-8 holds nothing but white space (in QChar's sense), decoded a little at a time
// up to its first other character.
bool isBlank(QByteArrayView utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    constexpr qsizetype kPiece = 4096;
    for (qsizetype at = 0; at < utf8.size(); at += kPiece) {
        const QString text = decoder.decode(utf8.sliced(at, std::min(kPiece, utf8.size() - at)));
        if (!text.trimmed().isEmpty())
            return false;
    }
    return true;
}

QString locationOf(const HttpStream& stream) {
    const auto location = stream.header("Location");
    return location ? QString::fromUtf8(*location).trimmed() : QString();
}

} // namespace

struct HlsPrepareService::State {
    const Paths* paths = nullptr;
    Clock* clock = nullptr;
    std::shared_ptr<HttpClient> http;
    std::map<QString, HlsPreparedMedia> cache;
    QStringList files;
    bool disposed = false;

    QString writePlaylist(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        return writePlaylist([&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
    }

    QString writePlaylist(const std::function<bool(QIODevice&)>& writeText) {
        const QString directory = paths->privateTempDir() + QStringLiteral("/streaming-client/hls");
        if (!QDir().mkpath(directory))
            throw StorageError(QStringLiteral("Cannot create directory %1").arg(directory));
        // Two playlists written within one microsecond (or under a pinned clock) must not share a
        // file: the earlier one may still be playing or cached.
        qint64 us = clock->nowUs();
        QString path;
        do {
            path = directory + QStringLiteral("/playlist_") + QString::number(us++) + QStringLiteral(".m3u8");
        } while (files.contains(path) || QFileInfo::exists(path));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writeText(file) || !file.flush())
            throw StorageError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
        file.close();
        files.append(path);
        return path;
    }
};

HlsPrepareService::HlsPrepareService(const Paths& paths, Clock& clock) : m_state(std::make_shared<State>()) {
    m_state->paths = &paths;
    m_state->clock = &clock;
    m_state->http = std::make_shared<HttpClient>();
}

HlsPrepareService::HlsPrepareService(const Paths& paths, Clock& clock, HttpClient& http)
    : m_state(std::make_shared<State>()) {
    m_state->paths = &paths;
    m_state->clock = &clock;
    m_state->http = std::shared_ptr<HttpClient>(std::shared_ptr<HttpClient>(), &http); // not owned
}

HlsPrepareService::~HlsPrepareService() = default;

QCoro::Task<HlsPreparedMedia> HlsPrepareService::prepare(QString rawUrl) {
    return run(m_state, std::move(rawUrl));
}

void HlsPrepareService::dispose() {
    m_state->disposed = true;
    // Running preparations hold their own reference; the client goes when the last one ends.
    m_state->http.reset();
    for (const QString& path : std::as_const(m_state->files))
        if (QFileInfo::exists(path))
            QFile::remove(path); // a file that cannot be removed must not keep the others
    m_state->files.clear();
    m_state->cache.clear();
}

QStringList HlsPrepareService::temporaryFiles() const {
    return m_state->files;
}

QCoro::Task<HlsPreparedMedia> HlsPrepareService::run(std::shared_ptr<State> state, QString rawUrl) {
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty the cache entry.
    if (const auto cached = state->cache.find(rawUrl); cached != state->cache.end())
        co_return HlsPreparedMedia(cached->second);
    const QUrl url(rawUrl.trimmed());
    if (!url.isValid() || !isHttp(url) || !isEmbedPlaylist(url))
        co_return HlsPreparedMedia{rawUrl, false, std::nullopt};

    int status = 0;
    QUrl target;
    try {
        const std::shared_ptr<HttpClient> http = state->http;
        if (!http)
            throw StateError(QStringLiteral("HLS preparation service is disposed"));
        HttpStream stream = co_await http->open(playlistRequest(url, kProbeTimeout));
        status = stream.status();
        if (status == 200) {
            co_await stream.readBody();
            const HlsPreparedMedia result{rawUrl, false, 200};
            state->cache[rawUrl] = result;
            PlaybackLog::info(kLogTag, QStringLiteral("server-rewrite status=200 host=") + url.host());
            co_return result;
        }
        if (!isRedirect(status)) {
            co_await stream.readBody();
            co_return HlsPreparedMedia{rawUrl, false, status};
        }
        const QString location = locationOf(stream);
        co_await stream.readBody();
        if (location.isEmpty())
            co_return HlsPreparedMedia{rawUrl, false, status};
        target = absoluteUri(location, url);
        if (!isHttp(target))
            co_return HlsPreparedMedia{rawUrl, false, status};
    } catch (const std::exception& error) {
        PlaybackLog::info(kLogTag, QStringLiteral("probe fallback reason=") + errorText(error));
        co_return HlsPreparedMedia{rawUrl, false, std::nullopt};
    }
    co_return co_await clientRewrite(std::move(state), std::move(rawUrl), std::move(target), status);
}

QCoro::Task<HlsPreparedMedia> HlsPrepareService::clientRewrite(std::shared_ptr<State> state, QString rawUrl,
                                                               QUrl target, int status) {
    try {
        const std::shared_ptr<HttpClient> http = state->http;
        if (!http)
            throw StateError(QStringLiteral("HLS preparation service is disposed"));
        HlsPlaylistText::PlaylistWalk walk;
        walk.fetch = [http](QUrl uri, QUrl referer) {
            return fetchPlaylist(*http, std::move(uri), std::move(referer));
        };
        HlsPlaylistText::FetchedPlaylist first = co_await fetchPlaylist(*http, target, target);
        walk.fetches = 1;
        const QString upstreamHost = first.uri.host();
        // The prepared lines go straight into the file, without the whole text in memory.
        const HlsPlaylistText::Lines lines = co_await HlsPlaylistText::flatten(std::move(first), walk);
        if (!lines.looksLikeHls())
            throw FormatError(QStringLiteral("rewritten playlist is not HLS"));
        // A file written after dispose would never be deleted.
        if (state->disposed)
            throw StateError(QStringLiteral("HLS preparation service is disposed"));
        const QString path = state->writePlaylist([&lines](QIODevice& file) { return lines.write(file); });
        const HlsPreparedMedia result{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), true, status};
        state->cache[rawUrl] = result;
        PlaybackLog::info(kLogTag,
                          QStringLiteral("client-rewrite status=%1 upstream=").arg(status) + upstreamHost);
        co_return result;
    } catch (const std::exception& error) {
        PlaybackLog::info(kLogTag, QStringLiteral("client-rewrite fallback reason=") + errorText(error));
    }
    const HlsPreparedMedia fallback{textOf(target), false, status};
    if (!state->disposed)
        state->cache[rawUrl] = fallback;
    co_return fallback;
}

QCoro::Task<HlsPlaylistText::FetchedPlaylist> HlsPrepareService::fetchPlaylist(HttpClient& http, QUrl uri,
                                                                               QUrl referer) {
    QUrl current = std::move(uri);
    QUrl currentReferer = std::move(referer);
    int redirects = 0;
    for (;;) {
        // A playlist line may name any scheme; only the network is fetched, never local files.
        if (!isHttp(current))
            throw HttpError(QStringLiteral("unsupported playlist scheme"), textOf(current));
        HttpRequest request = playlistRequest(current, kPlaylistTimeout);
        request.headers.append(qMakePair(QByteArray("Referer"), textOf(currentReferer).toUtf8()));
        HttpStream stream = co_await http.open(std::move(request));
        const int status = stream.status();
        if (status >= 200 && status <= 299) {
            // A body declared over the bound is not read at all.
            bool known = false;
            const qint64 declared = stream.header("Content-Length").value_or(QByteArray()).toLongLong(&known);
            if (known && declared > kMaxPlaylistBytes) {
                stream.discard();
                throw HttpError(playlistTooLarge(), textOf(current));
            }
            QStringDecoder decoder(QStringDecoder::Utf8);
            QByteArray text;
            if (known) {
                // Checked piece by piece as it arrives and kept as it came: the playlist is held
                // once, as UTF-8, never also as UTF-16 text.
                text.reserve(declared);
                co_await stream.consumeBody([&](QByteArrayView piece) {
                    checkUtf8(decoder, piece);
                    text.append(piece);
                });
            } else {
                // Without a declared length the bytes are collected first, so that a body over the
                // bound is refused before any of it is looked at.
                text = co_await stream.readBody();
                if (text.size() > kMaxPlaylistBytes)
                    throw HttpError(playlistTooLarge(), textOf(current));
                checkUtf8(decoder, text);
            }
            if (decoder.hasError())
                throw FormatError(QStringLiteral("playlist is not valid UTF-8: ") + textOf(current));
            dropCutCharacter(text);
            if (isBlank(text))
                throw HttpError(QStringLiteral("empty playlist"), textOf(current));
            // The text as decoding would give it: a byte order mark in front is no part of it.
            if (text.startsWith("\xEF\xBB\xBF"))
                text.remove(0, 3);
            co_return HlsPlaylistText::FetchedPlaylist{current, std::move(text)};
        }
        if (isRedirect(status)) {
            const QString location = locationOf(stream);
            co_await stream.readBody();
            if (location.isEmpty())
                throw HttpError(QStringLiteral("redirect without Location"), textOf(current));
            if (redirects >= kMaxRedirects)
                throw HttpError(QStringLiteral("too many redirects"), textOf(current));
            QUrl next = absoluteUri(location, current);
            if (!isHttp(next))
                throw HttpError(QStringLiteral("unsupported redirect scheme"), textOf(next));
            ++redirects;
            currentReferer = current;
            current = std::move(next);
            continue;
        }
        co_await stream.readBody();
        throw HttpError(QStringLiteral("playlist HTTP %1").arg(status), textOf(current), status);
    }
}

} // namespace quenna
