#include "services/hls_playlist_text.h"

#include "core/errors.h"
#include "services/hls_playlist_rules.h"

#include <QHash>
#include <QIODevice>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace quenna {

namespace {

constexpr QByteArrayView kDiscontinuity("#EXT-X-DISCONTINUITY");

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

QString textOf(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

QStringView withoutLeadingSpace(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return QStringView(text).mid(start);
}

// A remote playlist must never make the player read local files: every segment, key and init
// section address that goes into the prepared (local) playlist is a network address. Anything else
// fails the playlist, so that the player gets the remote playlist, where it refuses local files.
const QUrl& networkAddress(const QUrl& address) {
    if (!isHttp(address))
        throw FormatError(QStringLiteral("playlist names a non-network address: ") +
                          address.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo));
    return address;
}

// The length in UTF-16 code units of valid UTF-8: one per character, two for one outside the
// basic plane. The bound of a preparation is in characters of the decoded texts.
qint64 utf16Length(QByteArrayView utf8) {
    qint64 units = 0;
    qsizetype at = 0;
    // Eight bytes at a time while they are ASCII, as nearly all of a playlist is.
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    for (quint64 word = 0; at + 8 <= utf8.size(); at += 8, units += 8) {
        std::memcpy(&word, utf8.data() + at, sizeof word);
        if (word & kHighBits)
            break;
    }
    for (; at < utf8.size(); ++at) {
        const auto b = static_cast<unsigned char>(utf8[at]);
        units += (b & 0xC0) != 0x80; // every byte that begins a character
        units += b >= 0xF0;          // a four-byte character is a surrogate pair
    }
    return units;
}

// Counts a fetched playlist against the bound of the whole preparation.
void countCharacters(HlsPlaylistText::PlaylistWalk& walk, const HlsPlaylistText::FetchedPlaylist& fetched) {
    walk.characters += utf16Length(fetched.body);
    if (walk.characters > HlsPlaylistText::kMaxPreparationBytes)
        throw PlaylistLimitError(QStringLiteral("playlists larger than %1 bytes in all")
                                     .arg(HlsPlaylistText::kMaxPreparationBytes),
                                 textOf(fetched.uri));
}

QCoro::Task<HlsPlaylistText::FetchedPlaylist> fetchNested(HlsPlaylistText::PlaylistWalk& walk, QUrl address,
                                                          QUrl referer, int depth) {
    if (depth + 1 > HlsPlaylistText::kMaxPlaylistDepth)
        throw PlaylistLimitError(QStringLiteral("too many nested playlists"), textOf(address));
    if (walk.fetches >= HlsPlaylistText::kMaxPlaylistFetches)
        throw PlaylistLimitError(QStringLiteral("too many playlist fetches"), textOf(address));
    ++walk.fetches;
    if (!walk.fetch)
        throw HttpError(QStringLiteral("no playlist fetcher"), textOf(address));
    HlsPlaylistText::FetchedPlaylist fetched = co_await walk.fetch(std::move(address), std::move(referer));
    countCharacters(walk, fetched);
    co_return fetched;
}

// ASCII case-insensitive prefix test on UTF-8: tags are ASCII, and no upper-cased copy is made.
// A byte of a multi-byte character never equals an ASCII letter, as its character never would.
bool startsWithTag(QByteArrayView line, QLatin1StringView tag) {
    if (line.size() < tag.size())
        return false;
    for (qsizetype i = 0; i < tag.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        if (c != tag[i].toLatin1())
            return false;
    }
    return true;
}

// UTF-8 seen as Latin-1: for ASCII-only text (an address part that passed the plain-character
// check, or an address the URL parse wrote) the same characters.
QLatin1StringView asciiOf(QByteArrayView text) {
    return QLatin1StringView(text.data(), text.size());
}

bool isAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The character that starts at utf8[at] (valid UTF-8) and the number of its bytes.
std::pair<char32_t, qsizetype> characterAt(QByteArrayView utf8, qsizetype at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const qsizetype length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    for (qsizetype i = 1; i < length && at + i < utf8.size(); ++i)
        c = (c << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
    return {c, length};
}

// Where the text after the leading white space (in QChar's sense) begins.
qsizetype spaceBefore(QByteArrayView utf8, qsizetype from = 0) {
    qsizetype at = from;
    while (at < utf8.size()) {
        if (isAsciiSpace(utf8[at])) {
            ++at;
            continue;
        }
        if (static_cast<unsigned char>(utf8[at]) < 0x80)
            break;
        const auto [c, length] = characterAt(utf8, at);
        if (!QChar::isSpace(c))
            break;
        at += length;
    }
    return at;
}

// A line of UTF-8 without the white space (in QChar's sense) at either end, as QStringView::trimmed
// would leave its decoded text.
QByteArrayView trimmedUtf8(QByteArrayView line) {
    const qsizetype start = spaceBefore(line);
    qsizetype end = line.size();
    while (end > start) {
        if (isAsciiSpace(line[end - 1])) {
            --end;
            continue;
        }
        if (static_cast<unsigned char>(line[end - 1]) < 0x80)
            break;
        qsizetype lead = end - 1;
        while (lead > start && (static_cast<unsigned char>(line[lead]) & 0xC0) == 0x80)
            --lead;
        if (!QChar::isSpace(characterAt(line, lead).first))
            break;
        end = lead;
    }
    return line.sliced(start, end - start);
}

enum LineFlag : quint8 {
    kIsTag = 1,           // begins with "#"
    kIsMedia = 2,         // a media segment (a line that is neither a tag nor a playlist reference)
    kIsSegmentTag = 4,    // begins with one of the segment-tag prefixes
    kIsDiscontinuity = 8, // a discontinuity marker
    kIsEndList = 16,      // the end-of-list tag
    kIsMarker = 32,       // a discontinuity marker put in by the clean-up; it has no text of its own
};

quint8 tagFlags(QByteArrayView line) {
    quint8 flags = kIsTag;
    if (std::any_of(kSegmentTagPrefixes.begin(), kSegmentTagPrefixes.end(),
                    [&](QLatin1StringView prefix) { return startsWithTag(line, prefix); }))
        flags |= kIsSegmentTag;
    if (startsWithTag(line, QLatin1StringView("#EXT-X-DISCONTINUITY")))
        flags |= kIsDiscontinuity;
    if (startsWithTag(line, QLatin1StringView("#EXT-X-ENDLIST")))
        flags |= kIsEndList;
    return flags;
}

// scheme://host[:port] of an address, lower-cased, the port only when it is not the scheme's default.
QString hostKeyOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == u"http" ? 80 : scheme == u"https" ? 443 : -1;
    const int port = url.port(-1);
    QString key = scheme + QStringLiteral("://") + url.host().toLower();
    if (port != -1 && port != defaultPort) {
        key += u':';
        key += QString::number(port);
    }
    return key;
}

// The directory part of a path: up to its last "/", or "/" when that is the first character or
// there is none.
QStringView directoryOf(QStringView path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringView(u"/") : path.left(slash);
}

QString directoryKey(const QUrl& url) {
    if (!url.isValid())
        return {};
    const QString path = url.path();
    if (path.isEmpty())
        return {};
    const QStringView dir = directoryOf(path);
    if (url.host().isEmpty())
        return dir.toString();
    QString key = hostKeyOf(url);
    key += dir;
    return key;
}

// The lines of one preparation, each a small record that points into the text it came from (or
// into the store's own characters, for rewritten lines), plus the directory text a plain relative
// address is appended to. The playlists' texts are not copied, the prepared text is never held
// whole, a nested playlist's lines stay where they were written while the playlists around it are
// filtered, and the ad removal and clean-up only move these records, in place.
struct LineStore {
    struct Line {
        quint32 start = 0;
        quint32 size = 0;
        qint32 key = -1;    // media lines: the directory key's index, -1 for none
        quint16 prefix = 0; // index of the directory text in front of the line, 0 for none
        quint8 source = 0;  // index of the text the line is in; 0: the store's own characters
        quint8 flags = 0;
    };
    static_assert(sizeof(Line) == 16);

    LineStore() : sources{QByteArray()}, prefixes{QByteArray()} {}

    // UTF-8: a playlist is kept as it came, never widened to UTF-16, which would double it.
    std::vector<QByteArray> sources;
    QByteArrayList prefixes;
    std::vector<Line> lines;
    QStringList keys;
    QHash<QString, int> keyIds;

    int keyId(const QString& key) {
        if (key.isEmpty())
            return -1;
        const auto found = keyIds.constFind(key);
        if (found != keyIds.cend())
            return *found;
        keys.append(key);
        keyIds.insert(key, static_cast<int>(keys.size() - 1));
        return static_cast<int>(keys.size() - 1);
    }
    // Registers a playlist's text; its lines then point into it.
    quint8 addSource(const QByteArray& text) {
        if (sources.size() > std::numeric_limits<quint8>::max() ||
            text.size() > std::numeric_limits<qint32>::max())
            throw FormatError(QStringLiteral("too many or too long playlists"));
        sources.push_back(text);
        return static_cast<quint8>(sources.size() - 1);
    }
    quint16 addPrefix(const QByteArray& prefix) {
        if (prefixes.size() > std::numeric_limits<quint16>::max())
            throw FormatError(QStringLiteral("too many playlists"));
        prefixes.append(prefix);
        return static_cast<quint16>(prefixes.size() - 1);
    }
    QByteArrayView prefixOf(const Line& line) const { return prefixes.at(line.prefix); }
    QByteArrayView bodyOf(const Line& line) const {
        return (line.flags & kIsMarker) ? kDiscontinuity
                                        : QByteArrayView(sources[line.source]).sliced(line.start, line.size);
    }
    // A line that is a part of a registered text (view must lie inside sources[source]).
    void addView(quint8 source, QByteArrayView view, quint8 flags, int key = -1, quint16 prefix = 0) {
        const auto start = static_cast<quint32>(view.data() - sources[source].constData());
        lines.push_back(Line{start, static_cast<quint32>(view.size()), key, prefix, source, flags});
    }
    // Room for more lines at once. Left to doubling, the array of a long playlist's lines would
    // be copied into one twice its size near the end, both held together at the peak.
    void reserveLines(size_t more) {
        const size_t needed = lines.size() + more;
        if (needed > lines.capacity())
            lines.reserve(std::max(needed, lines.capacity() + lines.capacity() / 2));
    }
    // A line of new text, kept in the store's own characters.
    void addText(QByteArrayView text, quint8 flags, int key = -1) {
        QByteArray& own = sources[0];
        if (own.size() + text.size() > std::numeric_limits<qint32>::max())
            throw FormatError(QStringLiteral("prepared playlist too long"));
        lines.push_back(
            Line{static_cast<quint32>(own.size()), static_cast<quint32>(text.size()), key, 0, 0, flags});
        own.append(text);
    }
    void truncate(size_t lineCount, qsizetype ownCharacters) {
        lines.resize(lineCount);
        sources[0].truncate(ownCharacters);
    }
    bool looksLikeHls() const {
        return !lines.empty() && prefixOf(lines.front()).isEmpty() &&
               bodyOf(lines.front()).startsWith(QLatin1StringView("#EXTM3U"));
    }
    QString joined() const {
        qsizetype size = lines.empty() ? 0 : static_cast<qsizetype>(lines.size()) - 1;
        for (const Line& line : lines)
            size += prefixOf(line).size() + bodyOf(line).size();
        QByteArray out;
        out.reserve(size);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                out += '\n';
            out += prefixOf(lines[i]);
            out += bodyOf(lines[i]);
        }
        return QString::fromUtf8(out);
    }
    // Writes the lines joined with "\n" as UTF-8, a piece at a time.
    bool write(QIODevice& device) const {
        QByteArray buffer;
        constexpr qsizetype kPiece = 64 * 1024;
        buffer.reserve(kPiece + 1024);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                buffer += '\n';
            buffer += prefixOf(lines[i]);
            buffer += bodyOf(lines[i]);
            if (buffer.size() >= kPiece) {
                if (device.write(buffer) != buffer.size())
                    return false;
                buffer.clear();
            }
        }
        return device.write(buffer) == buffer.size();
    }
};

using Line = LineStore::Line;

const Line kMarkerLine{0, 0, -1,
                       0, 0, static_cast<quint8>(kIsTag | kIsSegmentTag | kIsDiscontinuity | kIsMarker)};

// The discontinuity clean-up over lines [from, end), in place (it never writes ahead of what it
// has read); returns the new end. Markers before the first media line go, runs of markers
// collapse into one that stands before the next media line or segment tag, and one left at the
// end goes.
size_t cleanupInPlace(std::vector<Line>& lines, size_t from, size_t end) {
    size_t out = from;
    bool pendingBreak = false;
    bool mediaSeen = false;
    for (size_t i = from; i < end; ++i) {
        const Line line = lines[i];
        if (line.flags & kIsDiscontinuity) {
            if (mediaSeen)
                pendingBreak = true;
        } else if (line.flags & kIsMedia) {
            if (pendingBreak)
                lines[out++] = kMarkerLine;
            lines[out++] = line;
            pendingBreak = false;
            mediaSeen = true;
        } else {
            if (pendingBreak && (line.flags & kIsSegmentTag)) {
                lines[out++] = kMarkerLine;
                pendingBreak = false;
            }
            lines[out++] = line;
        }
    }
    return out;
}

// Keeps the media lines of the dominant directory with the tags that lead up to them, in place;
// returns the new end. A dropped segment takes along the tags between the previous media line and
// it, and the discontinuity markers that led into or out of a dropped run go where kept content
// resumes.
size_t removeInsertedInPlace(std::vector<Line>& lines, size_t from, size_t end, int dominant) {
    size_t out = from;
    std::vector<Line> pending;
    bool keptAny = false;
    bool afterDropped = false;
    for (size_t i = from; i < end; ++i) {
        const Line line = lines[i];
        if ((line.flags & kIsMedia) && line.key == dominant) {
            if (afterDropped || !keptAny)
                std::erase_if(pending, [](const Line& p) { return (p.flags & kIsDiscontinuity) != 0; });
            for (const Line& p : pending)
                lines[out++] = p;
            lines[out++] = line;
            pending.clear();
            keptAny = true;
            afterDropped = false;
        } else if (line.flags & kIsMedia) {
            // Inserted content: it takes along the tags that led up to it.
            pending.clear();
            afterDropped = true;
        } else if (line.flags & kIsSegmentTag) {
            pending.push_back(line);
        } else if (!(line.flags & kIsTag) || pending.empty() || (line.flags & kIsEndList)) {
            lines[out++] = line;
        } else {
            pending.push_back(line);
        }
    }
    return out; // whatever is still pending is discarded
}

// Ad removal by the dominant media directory, then the discontinuity clean-up, over the lines of
// the store from index from on (one playlist with everything inlined into it).
void tidyLines(LineStore& store, size_t from) {
    std::vector<Line>& lines = store.lines;
    std::vector<int> counts(static_cast<size_t>(store.keys.size()), 0);
    int total = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        if ((lines[i].flags & kIsMedia) && lines[i].key >= 0) {
            ++counts[static_cast<size_t>(lines[i].key)];
            ++total;
        }
    }
    int dominant = -1;
    int top = 0;
    int second = 0;
    int distinct = 0;
    for (size_t k = 0; k < counts.size(); ++k) {
        const int count = counts[k];
        if (count == 0)
            continue;
        ++distinct;
        if (count > top) {
            second = top;
            top = count;
            dominant = static_cast<int>(k);
        } else if (count > second) {
            second = count;
        }
    }
    // Only a clear majority directory is content; a tie or a plurality proves nothing.
    const bool remove = total > 0 && distinct >= 2 && top > second && top > total / 2.0;
    size_t end = lines.size();
    if (remove)
        end = removeInsertedInPlace(lines, from, end, dominant);
    lines.resize(cleanupInPlace(lines, from, end));
}

// Where the media addresses of one playlist go: a plain relative path (letters, digits, "-._~"
// and "/" between non-dot segments, optionally a query of those and "=&") is appended to the
// text of the playlist's directory without a URL parse; standard resolution gives the same text
// for it. Anything else takes the full parse.
class PlaylistDirectory {
public:
    explicit PlaylistDirectory(const QUrl& base) {
        const QUrl probe = base.resolved(QUrl(QStringLiteral("x")));
        const QString text = textOf(probe);
        const QString path = probe.path();
        m_usable = probe.isValid() && isHttp(probe) && !probe.host().isEmpty() && !probe.hasQuery() &&
                   !probe.hasFragment() && text.endsWith(QLatin1StringView("/x")) &&
                   path.endsWith(QLatin1StringView("/x"));
        if (!m_usable)
            return;
        m_prefix = text.chopped(1).toUtf8();
        m_hostKey = hostKeyOf(probe);
        m_path = path.chopped(1);
        m_key = m_hostKey;
        m_key += directoryOf(path);
    }

    // Adds line (a part of the store's text source) as a media segment when it is a plain relative
    // path that is no playlist.
    bool addPlain(QByteArrayView line, LineStore& store, quint8 source) {
        if (!m_usable || line.isEmpty() || line[0] == '/')
            return false;
        qsizetype query = -1;
        qsizetype lastSlash = -1;
        qsizetype segment = 0;
        const auto plainSegment = [&](qsizetype end) {
            const QByteArrayView name = line.sliced(segment, end - segment);
            return !name.isEmpty() && name != "." && name != "..";
        };
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char c = line[i];
            const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                    (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
            if (query >= 0) {
                if (!unreserved && c != '=' && c != '&')
                    return false;
            } else if (c == '/' || c == '?') {
                if (!plainSegment(i))
                    return false;
                if (c == '?')
                    query = i;
                else
                    lastSlash = i;
                segment = i + 1;
            } else if (!unreserved) {
                return false;
            }
        }
        if (query < 0 && !plainSegment(line.size()))
            return false;
        if (query == line.size() - 1)
            return false;
        // Only plain ASCII is left in the line.
        const QLatin1StringView path = asciiOf(query < 0 ? line : line.first(query));
        if (path.endsWith(QLatin1StringView(".m3u8"), Qt::CaseInsensitive))
            return false;
        int key = -1;
        if (lastSlash < 0) {
            if (m_keyId < 0)
                m_keyId = store.keyId(m_key);
            key = m_keyId;
        } else {
            QString nested = m_hostKey;
            nested += m_path;
            nested += asciiOf(line.first(lastSlash));
            key = store.keyId(nested);
        }
        store.addView(source, line, kIsMedia, key, prefixId(store));
        return true;
    }

    // Adds line (a part of the store's text source) as a media segment whose full parse gave
    // address, when that is the line itself (an absolute address) or the line after the
    // directory's text: the store then keeps no copy of it. Most signed addresses come here, their
    // percent-escapes being what the parse would write anyway.
    bool addResolved(QByteArrayView line, const QString& address, int key, LineStore& store, quint8 source) {
        // The parse writes ASCII only, so a line that is equal to it as Latin-1 is so as UTF-8.
        if (address == asciiOf(line)) {
            store.addView(source, line, kIsMedia, key);
            return true;
        }
        if (!m_usable || address.size() != m_prefix.size() + line.size() ||
            !QStringView(address).startsWith(asciiOf(m_prefix)) ||
            QStringView(address).sliced(m_prefix.size()) != asciiOf(line))
            return false;
        store.addView(source, line, kIsMedia, key, prefixId(store));
        return true;
    }

private:
    quint16 prefixId(LineStore& store) {
        if (m_prefixId == 0)
            m_prefixId = store.addPrefix(m_prefix);
        return m_prefixId;
    }

    bool m_usable = false;
    QByteArray m_prefix; // the directory's address text, ending in "/"
    QString m_hostKey;   // scheme://host[:port]
    QString m_path;      // the directory's path, ending in "/"
    QString m_key;       // the directory key of a segment directly in it
    int m_keyId = -1;
    quint16 m_prefixId = 0;
};

// Where a master playlist's first variant is: no master at all, a master without a variant, or the
// variant's line (trimmed).
struct VariantSearch {
    bool master = false;
    QString variant;
};

// ASCII case-insensitive search in UTF-8. Seen as Latin-1, no byte of a multi-byte character folds
// to an ASCII letter, so the matches are those of the ASCII needle alone.
qsizetype indexOfTag(QByteArrayView text, QLatin1StringView needle, qsizetype from) {
    return asciiOf(text).indexOf(needle, from, Qt::CaseInsensitive);
}

// Finds the first line that, without its leading white space, begins with "#EXT-X-STREAM-INF"
// (any case) and the first line after it that is neither blank nor a tag.
VariantSearch findVariant(QByteArrayView all) {
    VariantSearch result;
    qsizetype from = 0;
    qsizetype lineEnd = -1;
    for (;;) {
        const qsizetype hit = indexOfTag(all, QLatin1StringView("STREAM-INF"), from);
        if (hit < 0)
            return result;
        from = hit + 1;
        qsizetype lineStart = hit;
        while (lineStart > 0 && all[lineStart - 1] != '\n' && all[lineStart - 1] != '\r')
            --lineStart;
        const qsizetype tagStart = std::min(spaceBefore(all, lineStart), hit);
        if (hit - tagStart == 7 &&
            startsWithTag(all.sliced(tagStart), QLatin1StringView("#EXT-X-STREAM-INF"))) {
            lineEnd = hit;
            break;
        }
    }
    result.master = true;
    while (lineEnd < all.size() && all[lineEnd] != '\n' && all[lineEnd] != '\r')
        ++lineEnd;
    qsizetype pos = lineEnd;
    while (pos < all.size()) {
        while (pos < all.size() && (all[pos] == '\n' || all[pos] == '\r'))
            ++pos;
        qsizetype end = pos;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r')
            ++end;
        const QByteArrayView line = trimmedUtf8(all.sliced(pos, end - pos));
        if (!line.isEmpty() && line[0] != '#') {
            result.variant = QString::fromUtf8(line);
            return result;
        }
        pos = end;
    }
    return result;
}

QCoro::Task<void> processInto(LineStore& store, QByteArray text, QUrl baseUri,
                              HlsPlaylistText::PlaylistWalk& walk, int depth) {
    if (walk.seenTexts.contains(text))
        co_return;
    walk.seenTexts.insert(text);

    const VariantSearch search = findVariant(text);
    if (search.master) {
        // A master playlist: only the first variant listed is played.
        if (search.variant.isEmpty())
            co_return;
        const QUrl address = absoluteUri(search.variant, baseUri);
        const HlsPlaylistText::FetchedPlaylist variant = co_await fetchNested(walk, address, baseUri, depth);
        co_await processInto(store, variant.body, variant.uri, walk, depth + 1);
        co_return;
    }

    const size_t from = store.lines.size();
    const quint8 source = store.addSource(text);
    PlaylistDirectory directory(baseUri);
    // Read through a view: the text is shared with the walk's seen texts and must not be copied.
    const QByteArrayView all(text);
    store.reserveLines(static_cast<size_t>(all.count('\n')) + 1);
    const qsizetype size = all.size();
    qsizetype pos = 0;
    while (pos <= size) {
        qsizetype end = pos;
        while (end < size && all[end] != '\n' && all[end] != '\r')
            ++end;
        const QByteArrayView line = trimmedUtf8(all.sliced(pos, end - pos));
        pos = end + (end + 1 < size && all[end] == '\r' && all[end + 1] == '\n' ? 2 : 1);
        if (line.isEmpty())
            continue;
        if (line[0] == '#') {
            if (startsWithTag(line, QLatin1StringView("#EXT-X-KEY:")) ||
                startsWithTag(line, QLatin1StringView("#EXT-X-MAP:"))) {
                const QByteArray rewritten = rewriteTagUri(QString::fromUtf8(line), baseUri).toUtf8();
                store.addText(rewritten, tagFlags(rewritten));
            } else {
                store.addView(source, line, tagFlags(line));
            }
            continue;
        }
        if (directory.addPlain(line, store, source))
            continue;
        const QString lineText = QString::fromUtf8(line);
        const QUrl reference(lineText);
        if (reference.isValid() &&
            reference.path().endsWith(QLatin1StringView(".m3u8"), Qt::CaseInsensitive)) {
            // A nested playlist is inlined; one that cannot be had only loses its own line.
            const size_t lineMark = store.lines.size();
            const qsizetype charMark = store.sources[0].size();
            try {
                const QUrl address = reference.scheme().isEmpty() ? baseUri.resolved(reference) : reference;
                const HlsPlaylistText::FetchedPlaylist nested =
                    co_await fetchNested(walk, address, baseUri, depth);
                co_await processInto(store, nested.body, nested.uri, walk, depth + 1);
            } catch (const PlaylistLimitError&) {
                throw;
            } catch (const std::exception&) {
                store.truncate(lineMark, charMark);
            }
            continue;
        }
        // A media segment, made absolute (the same parse as absoluteUri's).
        if (!reference.isValid())
            throw FormatError(QStringLiteral("invalid address in playlist: ") + lineText);
        const QUrl address =
            networkAddress(reference.scheme().isEmpty() ? baseUri.resolved(reference) : reference);
        const QString addressText = textOf(address);
        const int key = store.keyId(directoryKey(address));
        if (!directory.addResolved(line, addressText, key, store, source))
            store.addText(addressText.toUtf8(), kIsMedia, key);
    }
    tidyLines(store, from);
}

// The same ad removal and clean-up over a text's lines, each line classified from its text.
LineStore storeOf(const QStringList& rawLines) {
    LineStore store;
    for (const QString& raw : rawLines) {
        const QStringView text = QStringView(raw).trimmed();
        if (text.isEmpty())
            continue;
        const QByteArray utf8 = text.toUtf8();
        if (text[0] == u'#') {
            store.addText(utf8, tagFlags(utf8));
            continue;
        }
        // A line that does not parse is still a media line (it is no playlist reference), keyed by nothing.
        const QUrl url(text.toString());
        if (url.isValid() && url.path().endsWith(QLatin1StringView(".m3u8"), Qt::CaseInsensitive))
            store.addText(utf8, 0); // a leftover playlist reference
        else
            store.addText(utf8, kIsMedia, store.keyId(directoryKey(url)));
    }
    return store;
}

} // namespace

struct HlsPlaylistText::Lines::Store : LineStore {};

HlsPlaylistText::Lines::Lines() : m_store(std::make_unique<Store>()) {}
HlsPlaylistText::Lines::~Lines() = default;
HlsPlaylistText::Lines::Lines(Lines&&) noexcept = default;
HlsPlaylistText::Lines& HlsPlaylistText::Lines::operator=(Lines&&) noexcept = default;

bool HlsPlaylistText::Lines::looksLikeHls() const {
    return m_store->looksLikeHls();
}

bool HlsPlaylistText::Lines::write(QIODevice& device) const {
    return m_store->write(device);
}

QString HlsPlaylistText::Lines::joined() const {
    return m_store->joined();
}

QCoro::Task<HlsPlaylistText::Lines> HlsPlaylistText::flatten(FetchedPlaylist first, PlaylistWalk& walk) {
    countCharacters(walk, first);
    Lines lines;
    co_await processInto(*lines.m_store, std::move(first.body), first.uri, walk, 0);
    co_return lines;
}

QString removeInsertedAdsByDominantMediaPath(const QString& text) {
    LineStore store = storeOf(splitLines(text));
    tidyLines(store, 0);
    return store.joined();
}

QString cleanupDiscontinuity(const QStringList& lines) {
    LineStore store = storeOf(lines);
    store.lines.resize(cleanupInPlace(store.lines, 0, store.lines.size()));
    return store.joined();
}

QString rewriteTagUri(const QString& line, const QUrl& baseUri) {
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
                  textOf(networkAddress(absoluteUri(match.captured(2).trimmed(), baseUri))) + quote;
        copied = match.capturedEnd();
    }
    result += QStringView(line).mid(copied);
    return result;
}

QUrl absoluteUri(const QString& reference, const QUrl& base) {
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

QString mediaDirectory(const QString& line) {
    return directoryKey(QUrl(line.trimmed()));
}

bool isPlaylistUri(const QString& text) {
    const QUrl url(text.trimmed());
    return url.isValid() && url.path().toLower().endsWith(QLatin1StringView(".m3u8"));
}

bool isEmbedPlaylist(const QUrl& uri) {
    const QString path = uri.path().toLower();
    return path.contains(QLatin1StringView("/embed/")) && path.endsWith(QLatin1StringView(".m3u8"));
}

bool isHttp(const QUrl& uri) {
    const QString scheme = uri.scheme();
    return scheme == u"http" || scheme == u"https";
}

bool looksLikeHls(const QString& text) {
    return withoutLeadingSpace(text).startsWith(QLatin1StringView("#EXTM3U"));
}

QStringList splitLines(const QString& text) {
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

} // namespace quenna
