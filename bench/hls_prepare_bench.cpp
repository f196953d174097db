// Preparing a long media playlist (20 000 segments, 10 % inserted ads on another host): processing
// with absolute addresses, ad removal and clean-up, no network. The reference pass over the same
// text only splits the lines and parses each media line as a URL.

#include "services/hls_prepare_service.h"

#include <QUrl>
#include <benchmark/benchmark.h>

using quenna::HlsPrepareService;

namespace {

constexpr int kSegments = 20000;

QString makePlaylist() {
    QStringList lines{QStringLiteral("#EXTM3U"), QStringLiteral("#EXT-X-VERSION:3"),
                      QStringLiteral("#EXT-X-TARGETDURATION:4"), QStringLiteral("#EXT-X-MEDIA-SEQUENCE:0")};
    int content = 0;
    int ad = 0;
    // Every 90 content segments, a break of 10 ad segments.
    while (content + ad < kSegments) {
        for (int i = 0; i < 90; ++i)
            lines << QStringLiteral("#EXTINF:4.000,") << QStringLiteral("seg_%1.ts?t=abc").arg(content++);
        lines << QStringLiteral("#EXT-X-DISCONTINUITY");
        for (int i = 0; i < 10; ++i)
            lines << QStringLiteral("#EXTINF:3.000,")
                  << QStringLiteral("https://ads.example.net/creative/77/ad_%1.ts").arg(ad++);
        lines << QStringLiteral("#EXT-X-DISCONTINUITY");
    }
    lines << QStringLiteral("#EXT-X-ENDLIST");
    return lines.join(u'\n');
}

const QString& playlist() {
    static const QString text = makePlaylist();
    return text;
}

const QUrl kBase(QStringLiteral("https://cdn.example.com/vod/title/720p/index.m3u8"));

QString prepare(const QString& text) {
    QString result;
    HlsPrepareService::PlaylistWalk walk; // no nested playlists: nothing is fetched
    auto driver = [&]() -> QCoro::Task<void> {
        result = co_await HlsPrepareService::_processPlaylist(text, kBase, walk);
    };
    auto task = driver();
    return result;
}

void BM_PrepareMediaPlaylist(benchmark::State& state) {
    const QString& text = playlist();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString result = prepare(text);
        size = result.size();
        benchmark::DoNotOptimize(result.constData());
    }
    if (size == 0 || prepare(text).contains(QStringLiteral("ads.example.net")))
        state.SkipWithError("ads were not removed");
    state.SetItemsProcessed(state.iterations() * kSegments);
}

void BM_ReferenceSplitAndParse(benchmark::State& state) {
    const QString& text = playlist();
    for (auto _ : state) {
        int valid = 0;
        for (const QString& line : HlsPrepareService::_splitLines(text))
            if (!line.isEmpty() && !line.startsWith(u'#'))
                valid += QUrl(line).isValid() ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * kSegments);
}

} // namespace

BENCHMARK(BM_PrepareMediaPlaylist)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSplitAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
