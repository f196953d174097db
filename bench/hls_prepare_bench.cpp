// Preparing long media playlists (10 % inserted ads on another host): processing with absolute
// addresses, ad removal and clean-up, no network. Sizes of 1 000, 20 000 and 100 000 segments, and
// 20 000 segments nested 0 to 4 playlists deep (each level names the next, the deepest holds the
// segments). Measured as the program prepares: the playlists as the UTF-8 they arrive in, flattened,
// then written out (here into memory). The reference pass over the same texts only splits the lines
// and parses each media line as a URL; the program ends with each figure beside its reference and
// the ratio.

#include "ratio_reporter.h"
#include "services/hls_playlist_rules.h"
#include "services/hls_playlist_text.h"

#include <QBuffer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <map>

using quenna::HlsPlaylistText;
using quenna::splitLines;

namespace {

QString mediaPlaylist(int segments) {
    QStringList lines{QStringLiteral("#EXTM3U"), QStringLiteral("#EXT-X-VERSION:3"),
                      QStringLiteral("#EXT-X-TARGETDURATION:4"), QStringLiteral("#EXT-X-MEDIA-SEQUENCE:0")};
    int content = 0;
    int ad = 0;
    // Every 90 content segments, a break of 10 ad segments.
    while (content + ad < segments) {
        for (int i = 0; i < 90 && content + ad < segments; ++i)
            lines << QStringLiteral("#EXTINF:4.000,") << QStringLiteral("seg_%1.ts?t=abc").arg(content++);
        lines << QStringLiteral("#EXT-X-DISCONTINUITY");
        for (int i = 0; i < 10 && content + ad < segments; ++i)
            lines << QStringLiteral("#EXTINF:3.000,")
                  << QStringLiteral("https://ads.example.net/creative/77/ad_%1.ts").arg(ad++);
        lines << QStringLiteral("#EXT-X-DISCONTINUITY");
    }
    lines << QStringLiteral("#EXT-X-ENDLIST");
    return lines.join(u'\n');
}

// The texts of one case: the top playlist first, then the nested ones in the order they are asked
// for; as text for the reference, as UTF-8 for the preparation.
struct Texts {
    QStringList playlists;
    QByteArrayList utf8;
};

const Texts& textsOf(int segments, int depth) {
    static std::map<std::pair<int, int>, Texts> made;
    Texts& texts = made[{segments, depth}];
    if (texts.playlists.isEmpty()) {
        for (int level = 0; level < depth; ++level)
            texts.playlists
                << QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:4\nlevel%1/index.m3u8\n").arg(level);
        texts.playlists << mediaPlaylist(segments);
        for (const QString& playlist : std::as_const(texts.playlists))
            texts.utf8 << playlist.toUtf8();
    }
    return texts;
}

const QUrl kBase(QStringLiteral("https://cdn.example.com/vod/title/720p/index.m3u8"));

QByteArray prepare(const Texts& texts) {
    QByteArray result;
    HlsPlaylistText::PlaylistWalk walk;
    walk.fetches = 1;
    int next = 1;
    // Every nested playlist is answered at once, so the whole walk completes without an event loop.
    walk.fetch = [&](QUrl uri, QUrl) -> QCoro::Task<HlsPlaylistText::FetchedPlaylist> {
        co_return HlsPlaylistText::FetchedPlaylist{uri, texts.utf8.value(next++)};
    };
    auto driver = [&]() -> QCoro::Task<void> {
        // A named playlist, not a temporary in the awaited call: GCC 12 destroys such a temporary twice.
        HlsPlaylistText::FetchedPlaylist first{kBase, texts.utf8.first()};
        const HlsPlaylistText::Lines lines = co_await HlsPlaylistText::flatten(std::move(first), walk);
        // Room for the prepared text up front, as a file would have it: no copies while it grows.
        result.reserve(2 * texts.utf8.last().size());
        QBuffer out(&result);
        out.open(QIODevice::WriteOnly);
        if (!lines.write(out))
            result.clear();
    };
    auto task = driver();
    return result;
}

void BM_Prepare(benchmark::State& state) {
    const int segments = static_cast<int>(state.range(0));
    const Texts& texts = textsOf(segments, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const QByteArray result = prepare(texts);
        benchmark::DoNotOptimize(result.constData());
    }
    const QByteArray result = prepare(texts);
    if (result.isEmpty() || result.contains("ads.example.net"))
        state.SkipWithError("ads were not removed");
    state.SetItemsProcessed(state.iterations() * segments);
}

void BM_Reference(benchmark::State& state) {
    const int segments = static_cast<int>(state.range(0));
    const Texts& texts = textsOf(segments, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        int valid = 0;
        for (const QString& text : texts.playlists)
            for (const QString& line : splitLines(text))
                if (!line.isEmpty() && !line.startsWith(u'#'))
                    valid += QUrl(line).isValid() ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    state.SetItemsProcessed(state.iterations() * segments);
}

// {segments, nesting depth}
void cases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"segments", "depth"});
    for (int segments : {1000, 20000, 100000})
        b->Args({segments, 0});
    for (int depth = 1; depth <= 4; ++depth)
        b->Args({20000, depth});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_Prepare)->Apply(cases);
BENCHMARK(BM_Reference)->Apply(cases);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<bench_support::RatioReporter::Pair> pairs;
    const auto add = [&](int segments, int depth) {
        const std::string args = "/segments:" + std::to_string(segments) + "/depth:" + std::to_string(depth);
        pairs.push_back({"CPU, " + std::to_string(segments) + " segments, depth " + std::to_string(depth),
                         "BM_Prepare" + args, "BM_Reference" + args, nullptr, "ms"});
    };
    for (int segments : {1000, 20000, 100000})
        add(segments, 0);
    for (int depth = 1; depth <= 4; ++depth)
        add(20000, depth);
    bench_support::RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
