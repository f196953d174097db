#include "services/hls_prepare_service.h"

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "services/playback_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace quenna {

using namespace std::chrono_literals;

namespace {

const QString kLogTag = QStringLiteral("HLS_PREPARE");
const QString kDiscontinuity = QStringLiteral("#EXT-X-DISCONTINUITY");
constexpr auto kProbeTimeout = 8s;
constexpr auto kPlaylistTimeout = 15s;

// Compared as prefixes of the upper-cased, trimmed line, in this order.
const std::array<QLatin1StringView, 9> kSegmentTagPrefixes{
    QLatin1StringView("#EXTINF:"),
    QLatin1StringView("#EXT-X-BYTERANGE:"),
    QLatin1StringView("#EXT-X-DISCONTINUITY"),
    QLatin1StringView("#EXT-X-KEY:"),
    QLatin1StringView("#EXT-X-MAP:"),
    QLatin1StringView("#EXT-X-PROGRAM-DATE-TIME:"),
    QLatin1StringView("#EXT-X-DATERANGE:"),
    QLatin1StringView("#EXT-X-GAP"),
    QLatin1StringView("#EXT-X-BITRATE:"),
};

// A preparation that has run into one of the bounds against hostile servers. It ends the whole
// client rewrite (and so falls back to the redirect target) rather than only dropping one line.
class PlaylistLimitError : public HttpError {
public:
    using HttpError::HttpError;
};

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString textOf(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

QStringView withoutLeadingSpace(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return QStringView(text).mid(start);
}

bool isStreamInf(const QString& line) {
    const QStringView rest = withoutLeadingSpace(line);
    return rest.startsWith(u'#') &&
           rest.toString().toUpper().startsWith(QLatin1StringView("#EXT-X-STREAM-INF"));
}

HttpRequest playlistRequest(const QUrl& url, std::chrono::milliseconds timeout) {
    HttpRequest request = HttpRequest::get(url, timeout);
    request.followRedirects = false;
    request.maxRedirects = 0;
    request.timeoutScope = HttpRequest::TimeoutScope::HeadersOnly;
    request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray("Mozilla/5.0")));
    return request;
}

QString locationOf(const HttpStream& stream) {
    const auto location = stream.header("Location");
    return location ? QString::fromUtf8(*location).trimmed() : QString();
}

// A remote playlist must never make the player read local files: every segment, key and init
// section address that goes into the prepared (local) playlist is a network address. Anything else
// fails the playlist, so that the player gets the remote playlist, where it refuses local files.
const QUrl& networkAddress(const QUrl& address) {
    if (!HlsPrepareService::_isHttp(address))
        throw FormatError(QStringLiteral("playlist names a non-network address: ") +
                          address.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    return address;
}

QCoro::Task<HlsPrepareService::FetchedPlaylist> fetchNested(HlsPrepareService::PlaylistWalk& walk,
                                                            QUrl address, QUrl referer, int depth) {
    if (depth + 1 > HlsPrepareService::kMaxPlaylistDepth)
        throw PlaylistLimitError(QStringLiteral("too many nested playlists"), textOf(address));
    if (walk.fetches >= HlsPrepareService::kMaxPlaylistFetches)
        throw PlaylistLimitError(QStringLiteral("too many playlist fetches"), textOf(address));
    ++walk.fetches;
    if (!walk.fetch)
        throw HttpError(QStringLiteral("no playlist fetcher"), textOf(address));
    co_return co_await walk.fetch(std::move(address), std::move(referer));
}

// One trimmed, non-empty playlist line, classified once (one URL parse, one upper-casing).
struct PlaylistLine {
    QString text;
    bool media = false;
    bool segmentTag = false;
    bool discontinuity = false;
    bool endList = false;
    QString key; // media lines only
};

QString directoryKey(const QUrl& url);

PlaylistLine classifyLine(QString text) {
    PlaylistLine line;
    if (text.startsWith(u'#')) {
        const QString upper = text.toUpper();
        line.segmentTag = std::any_of(kSegmentTagPrefixes.begin(), kSegmentTagPrefixes.end(),
                                      [&](QLatin1StringView prefix) { return upper.startsWith(prefix); });
        line.discontinuity = upper.startsWith(kDiscontinuity);
        line.endList = upper.startsWith(QLatin1StringView("#EXT-X-ENDLIST"));
    } else {
        // A line that does not parse is still a media line (it is no playlist reference), keyed by nothing.
        const QUrl url(text);
        line.media = !(url.isValid() && url.path().toLower().endsWith(QLatin1StringView(".m3u8")));
        if (line.media)
            line.key = directoryKey(url);
    }
    line.text = std::move(text);
    return line;
}

std::vector<PlaylistLine> classify(const QStringList& rawLines) {
    std::vector<PlaylistLine> lines;
    lines.reserve(static_cast<size_t>(rawLines.size()));
    for (const QString& raw : rawLines) {
        QString text = raw.trimmed();
        if (!text.isEmpty())
            lines.push_back(classifyLine(std::move(text)));
    }
    return lines;
}

QString cleanupClassified(const std::vector<PlaylistLine>& lines) {
    QStringList output;
    output.reserve(static_cast<qsizetype>(lines.size()));
    bool pendingBreak = false;
    bool mediaSeen = false;
    for (const PlaylistLine& line : lines) {
        if (line.discontinuity) {
            // Markers before the first media line go; runs of markers collapse into one.
            if (mediaSeen)
                pendingBreak = true;
        } else if (line.media) {
            if (pendingBreak)
                output.append(kDiscontinuity);
            output.append(line.text);
            pendingBreak = false;
            mediaSeen = true;
        } else {
            if (pendingBreak && line.segmentTag) {
                output.append(kDiscontinuity);
                pendingBreak = false;
            }
            output.append(line.text);
        }
    }
    return output.join(u'\n');
}

QString directoryKey(const QUrl& url) {
    if (!url.isValid())
        return {};
    const QString path = url.path();
    if (path.isEmpty())
        return {};
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString dir = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    if (url.host().isEmpty())
        return dir;
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1;
    const int port = url.port(-1);
    QString key = scheme + QStringLiteral("://") + url.host().toLower();
    if (port != -1 && port != defaultPort)
        key += u':' + QString::number(port);
    return key + dir;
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
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush())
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

QString HlsPrepareService::_writeTemporaryPlaylist(const QString& text) {
    return m_state->writePlaylist(text);
}

QCoro::Task<HlsPreparedMedia> HlsPrepareService::run(std::shared_ptr<State> state, QString rawUrl) {
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty the cache entry.
    if (const auto cached = state->cache.find(rawUrl); cached != state->cache.end())
        co_return HlsPreparedMedia(cached->second);
    const QUrl url(rawUrl.trimmed());
    if (!url.isValid() || !_isHttp(url) || !_isEmbedPlaylist(url))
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
        target = _absoluteUri(location, url);
        if (!_isHttp(target))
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
        PlaylistWalk walk;
        walk.fetch = [http](QUrl uri, QUrl referer) {
            return _fetchPlaylist(*http, std::move(uri), std::move(referer));
        };
        const FetchedPlaylist first = co_await _fetchPlaylist(*http, target, target);
        walk.fetches = 1;
        const QString text = co_await _processPlaylist(first.body, first.uri, walk);
        if (!_looksLikeHls(text))
            throw FormatError(QStringLiteral("rewritten playlist is not HLS"));
        // A file written after dispose would never be deleted.
        if (state->disposed)
            throw StateError(QStringLiteral("HLS preparation service is disposed"));
        const QString path = state->writePlaylist(text);
        const HlsPreparedMedia result{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded), true, status};
        state->cache[rawUrl] = result;
        PlaybackLog::info(kLogTag, QStringLiteral("client-rewrite status=%1 upstream=").arg(status) +
                                       first.uri.host());
        co_return result;
    } catch (const std::exception& error) {
        PlaybackLog::info(kLogTag, QStringLiteral("client-rewrite fallback reason=") + errorText(error));
    }
    const HlsPreparedMedia fallback{textOf(target), false, status};
    if (!state->disposed)
        state->cache[rawUrl] = fallback;
    co_return fallback;
}

QCoro::Task<HlsPrepareService::FetchedPlaylist> HlsPrepareService::_fetchPlaylist(HttpClient& http, QUrl uri,
                                                                                  QUrl referer) {
    QUrl current = std::move(uri);
    QUrl currentReferer = std::move(referer);
    int redirects = 0;
    for (;;) {
        // A playlist line may name any scheme; only the network is fetched, never local files.
        if (!_isHttp(current))
            throw HttpError(QStringLiteral("unsupported playlist scheme"), textOf(current));
        HttpRequest request = playlistRequest(current, kPlaylistTimeout);
        request.headers.append(qMakePair(QByteArray("Referer"), textOf(currentReferer).toUtf8()));
        HttpStream stream = co_await http.open(std::move(request));
        const int status = stream.status();
        if (status >= 200 && status <= 299) {
            const QByteArray body = co_await stream.readBody();
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = decoder.decode(body);
            if (decoder.hasError())
                throw FormatError(QStringLiteral("playlist is not valid UTF-8: ") + textOf(current));
            if (text.trimmed().isEmpty())
                throw HttpError(QStringLiteral("empty playlist"), textOf(current));
            co_return FetchedPlaylist{current, text};
        }
        if (isRedirect(status)) {
            const QString location = locationOf(stream);
            co_await stream.readBody();
            if (location.isEmpty())
                throw HttpError(QStringLiteral("redirect without Location"), textOf(current));
            if (redirects >= kMaxRedirects)
                throw HttpError(QStringLiteral("too many redirects"), textOf(current));
            QUrl next = _absoluteUri(location, current);
            if (!_isHttp(next))
                throw HttpError(QStringLiteral("unsupported redirect scheme"), textOf(next));
            ++redirects;
            currentReferer = current;
            current = std::move(next);
            continue;
        }
        co_await stream.readBody();
        throw HttpError(QStringLiteral("playlist HTTP %1").arg(status), textOf(current));
    }
}

QCoro::Task<QString> HlsPrepareService::_processPlaylist(QString text, QUrl baseUri, PlaylistWalk& walk,
                                                         int depth) {
    if (walk.seenTexts.contains(text))
        co_return QString();
    walk.seenTexts.insert(text);
    const QStringList lines = _splitLines(text);

    qsizetype streamInf = -1;
    for (qsizetype i = 0; i < lines.size() && streamInf < 0; ++i)
        if (isStreamInf(lines[i]))
            streamInf = i;

    if (streamInf >= 0) {
        // A master playlist: only the first variant listed is played.
        for (qsizetype i = streamInf + 1; i < lines.size(); ++i) {
            const QString line = lines[i].trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            const QUrl address = _absoluteUri(line, baseUri);
            const FetchedPlaylist variant = co_await fetchNested(walk, address, baseUri, depth);
            co_return co_await _processPlaylist(variant.body, variant.uri, walk, depth + 1);
        }
        co_return QString();
    }

    QStringList output;
    output.reserve(lines.size());
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'#')) {
            const QString upper = line.toUpper();
            if (upper.startsWith(QLatin1StringView("#EXT-X-KEY:")) ||
                upper.startsWith(QLatin1StringView("#EXT-X-MAP:")))
                output.append(_rewriteTagUri(line, baseUri));
            else
                output.append(line);
        } else if (const QUrl reference(line);
                   reference.isValid() && reference.path().toLower().endsWith(QLatin1StringView(".m3u8"))) {
            // A nested playlist is inlined; one that cannot be had only loses its own line.
            try {
                const QUrl address = reference.scheme().isEmpty() ? baseUri.resolved(reference) : reference;
                const FetchedPlaylist nested = co_await fetchNested(walk, address, baseUri, depth);
                const QString processed = co_await _processPlaylist(nested.body, nested.uri, walk, depth + 1);
                if (!processed.isEmpty())
                    output.append(processed);
            } catch (const PlaylistLimitError&) {
                throw;
            } catch (const std::exception&) {
            }
        } else {
            // A media segment, made absolute (the same parse as _absoluteUri's).
            if (!reference.isValid())
                throw FormatError(QStringLiteral("invalid address in playlist: ") + line);
            output.append(textOf(
                networkAddress(reference.scheme().isEmpty() ? baseUri.resolved(reference) : reference)));
        }
    }
    co_return _removeInsertedAdsByDominantMediaPath(output.join(u'\n'));
}

QString HlsPrepareService::_removeInsertedAdsByDominantMediaPath(const QString& text) {
    const std::vector<PlaylistLine> lines = classify(_splitLines(text));

    QHash<QString, int> counts;
    int total = 0;
    for (const PlaylistLine& line : lines) {
        if (line.media && !line.key.isEmpty()) {
            ++counts[line.key];
            ++total;
        }
    }
    std::vector<std::pair<int, QString>> ranked;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        ranked.emplace_back(it.value(), it.key());
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Only a clear majority directory is content; a tie or a plurality proves nothing.
    const bool remove =
        total > 0 && ranked.size() >= 2 && ranked[0].first > ranked[1].first && ranked[0].first > total / 2.0;
    if (!remove)
        return cleanupClassified(lines);

    const QString& dominant = ranked[0].second;
    std::vector<PlaylistLine> output;
    output.reserve(lines.size());
    std::vector<PlaylistLine> pending;
    bool keptAny = false;
    bool afterDropped = false;
    for (const PlaylistLine& line : lines) {
        if (line.media && line.key == dominant) {
            if (afterDropped || !keptAny)
                std::erase_if(pending, [](const PlaylistLine& p) { return p.discontinuity; });
            output.insert(output.end(), pending.begin(), pending.end());
            output.push_back(line);
            pending.clear();
            keptAny = true;
            afterDropped = false;
        } else if (line.media) {
            // Inserted content: it takes along the tags that led up to it.
            pending.clear();
            afterDropped = true;
        } else if (line.segmentTag) {
            pending.push_back(line);
        } else if (!line.text.startsWith(u'#')) {
            output.push_back(line);
        } else if (pending.empty()) {
            output.push_back(line);
        } else if (line.endList) {
            output.push_back(line);
        } else {
            pending.push_back(line);
        }
    }
    return cleanupClassified(output);
}

QString HlsPrepareService::_cleanupDiscontinuity(const QStringList& lines) {
    return cleanupClassified(classify(lines));
}

QString HlsPrepareService::_rewriteTagUri(const QString& line, const QUrl& baseUri) {
    static const QRegularExpression pattern(QStringLiteral("URI=([\"'])(.*?)\\1"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString quote = match.captured(1);
        result += QStringView(line).mid(copied, match.capturedStart() - copied);
        result += QStringLiteral("URI=") + quote +
                  textOf(networkAddress(_absoluteUri(match.captured(2).trimmed(), baseUri))) + quote;
        copied = match.capturedEnd();
    }
    result += QStringView(line).mid(copied);
    return result;
}

QUrl HlsPrepareService::_absoluteUri(const QString& reference, const QUrl& base) {
    const QString trimmed = reference.trimmed();
    // An empty reference names the document it stands in (a key or map written URI="").
    if (trimmed.isEmpty())
        return base.adjusted(QUrl::RemoveFragment);
    const QUrl url(trimmed);
    if (!url.isValid())
        throw FormatError(QStringLiteral("invalid address in playlist: ") + trimmed);
    if (!url.scheme().isEmpty())
        return url;
    return base.resolved(url);
}

QString HlsPrepareService::_mediaDirectory(const QString& line) {
    return directoryKey(QUrl(line.trimmed()));
}

bool HlsPrepareService::_isPlaylistUri(const QString& text) {
    const QUrl url(text.trimmed());
    return url.isValid() && url.path().toLower().endsWith(QLatin1StringView(".m3u8"));
}

bool HlsPrepareService::_isEmbedPlaylist(const QUrl& uri) {
    const QString path = uri.path().toLower();
    return path.contains(QLatin1StringView("/embed/")) && path.endsWith(QLatin1StringView(".m3u8"));
}

bool HlsPrepareService::_isHttp(const QUrl& uri) {
    const QString scheme = uri.scheme();
    return scheme == u"http" || scheme == u"https";
}

bool HlsPrepareService::_looksLikeHls(const QString& text) {
    return withoutLeadingSpace(text).startsWith(QLatin1StringView("#EXTM3U"));
}

QStringList HlsPrepareService::_splitLines(const QString& text) {
    // Every "\r\n", "\n" or "\r" ends a line; empty lines are kept.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

bool HlsPrepareService::_isSegmentTag(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'#'))
        return false;
    const QString upper = trimmed.toUpper();
    return std::any_of(kSegmentTagPrefixes.begin(), kSegmentTagPrefixes.end(),
                       [&](QLatin1StringView prefix) { return upper.startsWith(prefix); });
}

bool HlsPrepareService::_isMediaLine(const QString& line) {
    const QString trimmed = line.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(u'#') && !_isPlaylistUri(trimmed);
}

} // namespace quenna
