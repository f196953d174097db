// Arbitrary playlist texts through the HLS text handling: master and media processing with nested
// playlists served from the input itself, ad removal and the discontinuity clean-up. Besides not
// crashing or hanging, every processed playlist must come out tidy.

#include "core/errors.h"
#include "services/hls_playlist_rules.h"
#include "services/hls_playlist_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using quenna::HlsPlaylistText;
using quenna::splitLines;

namespace {

// Input layout: texts separated by a line "--"; the first is the top playlist, the others answer
// the nested fetches in turn.
QStringList textsOf(const std::uint8_t* data, std::size_t size) {
    const QString input =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    return input.split(QStringLiteral("\n--\n"));
}

void checkTidy(const QString& text) {
    if (text.isEmpty())
        return;
    const QStringList lines = splitLines(text);
    const QString marker = QStringLiteral("#EXT-X-DISCONTINUITY");
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            std::abort();
        if (lines[i] == marker && (i == 0 || i + 1 == lines.size() || lines[i - 1] == marker))
            std::abort();
    }
}

QCoro::Task<void> processAll(const QStringList& texts, QString& result) {
    int next = 1;
    HlsPlaylistText::PlaylistWalk walk;
    walk.fetch = [&](QUrl uri, QUrl) -> QCoro::Task<HlsPlaylistText::FetchedPlaylist> {
        if (texts.size() < 2)
            throw quenna::HttpError(QStringLiteral("playlist HTTP 404"), uri.toString());
        const QString body = texts[1 + (next++ - 1) % (texts.size() - 1)];
        co_return HlsPlaylistText::FetchedPlaylist{uri, body.toUtf8()};
    };
    try {
        HlsPlaylistText::Lines lines = co_await HlsPlaylistText::flatten(
            {QUrl(QStringLiteral("https://h.example/v/index.m3u8")), texts[0].toUtf8()}, walk);
        result = lines.joined();
    } catch (const std::exception&) {
        result.clear();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList texts = textsOf(data, size);

    checkTidy(quenna::removeInsertedAdsByDominantMediaPath(texts[0]));
    checkTidy(quenna::cleanupDiscontinuity(splitLines(texts[0])));

    // Every fetch answers at once, so the whole walk completes without an event loop.
    QString result;
    bool done = false;
    auto driver = [&]() -> QCoro::Task<void> {
        co_await processAll(texts, result);
        done = true;
    };
    auto task = driver();
    if (!done)
        std::abort();
    checkTidy(result);
    return 0;
}
