// The text steps of HLS preparation, without a network: ad removal, directory keys, tag rewriting,
// discontinuity clean-up, the small predicates, and the walk over nested playlists with its bounds.

#include "core/errors.h"
#include "services/hls_playlist_rules.h"
#include "services/hls_playlist_text.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;
using Hls = HlsPlaylistText;

namespace {

// Consecutive segments from one directory. Ad removal judges segments by their directory, so a
// list of runs describes a whole test case.
struct SegmentRun {
    const char* directory; // an absolute directory address, or a relative one
    int count;
};

// A media playlist made of runs of segments, each run after the first led in by a discontinuity.
QString playlistOf(const std::vector<SegmentRun>& runs) {
    // The empty fourth entry makes a blank line, which expectTidy requires the rewrite to drop.
    QStringList lines{QStringLiteral("#EXTM3U"), QStringLiteral("#EXT-X-VERSION:3"),
                      QStringLiteral("#EXT-X-TARGETDURATION:2"), QString()};
    // The number runs on across the runs, so file names do not repeat: after a first run of 50,
    // the next one starts at s50.ts.
    int n = 0;
    for (size_t r = 0; r < runs.size(); ++r) {
        // With no marker before the first run, three runs carry two markers, the count to expect
        // when nothing is removed.
        if (r > 0)
            lines << QStringLiteral("#EXT-X-DISCONTINUITY");
        for (int i = 0; i < runs[r].count; ++i)
            lines << QStringLiteral("#EXTINF:2.000,")
                  << QStringLiteral("%1/s%2.ts").arg(QLatin1String(runs[r].directory)).arg(n++);
    }
    lines << QStringLiteral("#EXT-X-ENDLIST");
    // Joining with CRLF makes the rewrite prove that it normalises line ends, since its output may
    // hold no carriage return.
    return lines.join(QStringLiteral("\r\n"));
}

// The shape every rewritten playlist must have.
void expectTidy(const QString& text) {
    // An empty text splits into one empty entry, which the blank-line check below reports.
    const QStringList lines = text.split(u'\n');
    ASSERT_FALSE(lines.isEmpty());
    const QString marker = QStringLiteral("#EXT-X-DISCONTINUITY");
    EXPECT_NE(lines.first(), marker);
    EXPECT_NE(lines.last(), marker);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].trimmed().isEmpty()) << "blank line " << i;
        EXPECT_FALSE(lines[i].contains(u'\r'));
        if (i > 0) {
            EXPECT_FALSE(lines[i] == marker && lines[i - 1] == marker) << "doubled marker at " << i;
        }
    }
}

// Plain substring counting works for ".ts" because the directories used in the table do not
// contain it.
int countOf(const QString& text, const QString& what) {
    return static_cast<int>(text.count(what));
}

} // namespace

// Segments outside the leading directory go only when that directory holds a clear majority. 100
// of 110 is enough, whereas 50 of 110 and an even 55 of 110 leave the playlist complete, since
// there is no telling which part is the content.
TEST(HlsPlaylistText, AdRemovalDecisionTable) {
    const char* content = "https://cdn.example/v/content";
    const struct Case {
        const char* name;
        std::vector<SegmentRun> runs;
        int keptSegments;
        // When an inserted run goes, the markers on both sides go too, because the content around
        // it comes from one directory again. Without removal they all stay.
        int keptMarkers;
    } cases[] = {
        {"100 + 10 inserted: removed",
         {{content, 50}, {"https://ads.other.example/ad/x", 10}, {content, 50}},
         100,
         0},
        {"ads at the start and the end",
         {{"https://ads.other.example/a", 3}, {content, 20}, {"https://ads.other.example/a", 2}},
         20,
         0},
        {"50/30/30: no majority, kept",
         {{content, 50}, {"https://b.example/v/b", 30}, {"https://c.example/v/c", 30}},
         110,
         2},
        {"55/55: tie, kept", {{content, 55}, {"https://b.example/v/b", 55}}, 110, 1},
        {"one directory only", {{content, 12}}, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = removeInsertedAdsByDominantMediaPath(playlistOf(c.runs));
        expectTidy(result);
        EXPECT_EQ(countOf(result, QStringLiteral(".ts")), c.keptSegments);
        // The duration tags must shrink together with the addresses, or a leftover tag would
        // attach itself to the next segment.
        EXPECT_EQ(countOf(result, QStringLiteral("#EXTINF:")), c.keptSegments);
        EXPECT_EQ(countOf(result, QStringLiteral("#EXT-X-DISCONTINUITY")), c.keptMarkers);
        EXPECT_TRUE(
            result.startsWith(QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n")));
        EXPECT_TRUE(result.endsWith(QStringLiteral("\n#EXT-X-ENDLIST")));
    }
}

// The tags between a marker and an address belong to that segment. The ad therefore takes
// METHOD=NONE, its date and its duration along, as well as both markers, while the key after the
// second marker belongs to 3.ts and stays. A date left behind would be read as that of the next
// content segment.
TEST(HlsPlaylistText, DroppedSegmentTakesItsTagsAlong) {
    const QString text = QStringLiteral(
        "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://cdn.example/v/k.bin\"\n#EXTINF:2,\nhttps://"
        "cdn.example/v/1.ts\n"
        "#EXTINF:2,\nhttps://cdn.example/v/"
        "2.ts\n#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=NONE\n#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\n"
        "#EXTINF:5,\nhttps://ads.example/a/"
        "1.ts\n#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://cdn.example/v/k.bin\"\n"
        "#EXTINF:2,\nhttps://cdn.example/v/3.ts\n#EXT-X-ENDLIST");
    EXPECT_EQ(
        removeInsertedAdsByDominantMediaPath(text),
        QStringLiteral("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://cdn.example/v/k.bin\"\n#EXTINF:2,\n"
                       "https://cdn.example/v/1.ts\n#EXTINF:2,\nhttps://cdn.example/v/2.ts\n"
                       "#EXT-X-KEY:METHOD=AES-128,URI=\"https://cdn.example/v/k.bin\"\n#EXTINF:2,\n"
                       "https://cdn.example/v/3.ts\n#EXT-X-ENDLIST"));
}

// Two addresses count as the same source when these keys match. The key has a lower-case scheme
// and host, the port unless it is the scheme's default, and the path up to its last slash with its
// case kept. Port 443 thus vanishes for https but stays for http. A file without a directory gives
// "/", and an address that cannot be read or has no path gives an empty key.
TEST(HlsPlaylistText, MediaDirectoryKeys) {
    const struct {
        const char* line;
        const char* key;
    } cases[] = {
        {"https://CDN.Example.COM:443/v/a/1.ts", "https://cdn.example.com/v/a"},
        {"  https://cdn.example.com/v/a/2.ts?sig=1#t  ", "https://cdn.example.com/v/a"},
        {"https://cdn.example.com:8443/v/a/3.ts", "https://cdn.example.com:8443/v/a"},
        {"http://cdn.example.com:80/v/a/1.ts", "http://cdn.example.com/v/a"},
        {"http://cdn.example.com:443/v/a/1.ts", "http://cdn.example.com:443/v/a"},
        {"HTTPS://cdn.example.com/V/A/1.ts", "https://cdn.example.com/V/A"},
        {"https://cdn.example.com/1.ts", "https://cdn.example.com/"},
        {"v/a/4.ts", "v/a"},
        {"seg.ts", "/"},
        {"/seg.ts", "/"},
        {"https://cdn.example.com", ""},
        {"http://[::1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mediaDirectory(QString::fromUtf8(c.line)), QString::fromUtf8(c.key)) << c.line;
}

// The attribute is found in either case and written back as URI, its value trimmed and resolved,
// with the text around it unchanged. From /x/low/, '../keys/k.bin' leads to /x/keys/k.bin. Keeping
// the kind of quote matters because the closing one must match.
TEST(HlsPlaylistText, TagUrisMadeAbsoluteWithTheSameQuote) {
    const QUrl base(QStringLiteral("https://h.example/x/low/index.m3u8"));
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"#EXT-X-KEY:METHOD=AES-128,uri='../keys/k.bin',IV=0x01",
         "#EXT-X-KEY:METHOD=AES-128,URI='https://h.example/x/keys/k.bin',IV=0x01"},
        {"#EXT-X-MAP:URI=\" init.mp4 \",BYTERANGE=\"10@0\"",
         "#EXT-X-MAP:URI=\"https://h.example/x/low/init.mp4\",BYTERANGE=\"10@0\""},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.example/k?a=1\"",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.example/k?a=1\""},
        {"#EXT-X-KEY:METHOD=NONE", "#EXT-X-KEY:METHOD=NONE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rewriteTagUri(QString::fromUtf8(c.in), base), QString::fromUtf8(c.out)) << c.in;
}

// A marker is held back until something it can separate follows. It is lost before the first
// segment, before the end tag and at the end of the text, and two with only a blank line between
// them become one. In the third row #EXT-X-CUE-IN passes ahead of the waiting marker, which then
// comes out in upper case before the key, so that the key applies after the break.
TEST(HlsPlaylistText, DiscontinuityCleanup) {
    const struct {
        QStringList in;
        const char* out;
    } cases[] = {
        {{"#EXTM3U", "#EXT-X-DISCONTINUITY", "#EXTINF:1,", "a.ts", "#EXT-X-DISCONTINUITY", " ",
          "#EXT-X-DISCONTINUITY", "#EXTINF:1,", "b.ts", "#EXT-X-DISCONTINUITY", "#EXT-X-ENDLIST",
          "#EXT-X-DISCONTINUITY"},
         "#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-DISCONTINUITY\n#EXTINF:1,\nb.ts\n#EXT-X-ENDLIST"},
        {{"#EXTINF:1,", "a.ts", "#EXT-X-DISCONTINUITY", "b.ts"},
         "#EXTINF:1,\na.ts\n#EXT-X-DISCONTINUITY\nb.ts"},
        {{"a.ts", "#ext-x-discontinuity", "#EXT-X-CUE-IN", "#EXT-X-KEY:METHOD=NONE", "b.ts"},
         "a.ts\n#EXT-X-CUE-IN\n#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=NONE\nb.ts"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanupDiscontinuity(c.in), QString::fromUtf8(c.out)) << qPrintable(c.in.join(u'|'));
}

TEST(HlsPlaylistText, Predicates) {
    const struct {
        const char* url;
        bool embed;
    } embeds[] = {
        {"https://h/x/embed/abc.M3U8", true},      {"https://h/embed/abc.m3u8?x=1.ts", true},
        {"https://h/embed.m3u8", false},           {"https://h/x/abc.m3u8", false},
        {"https://h/embed/abc.mp4#a.m3u8", false},
    };
    // Both the "/embed/" directory and the .m3u8 ending are looked for in the path alone: a query
    // ending in .ts does no harm, and a fragment ending in .m3u8 does not help.
    for (const auto& c : embeds)
        EXPECT_EQ(isEmbedPlaylist(QUrl(QString::fromUtf8(c.url))), c.embed) << c.url;
    // Leading white space is skipped, but the header tag itself must be in upper case.
    EXPECT_TRUE(looksLikeHls(QStringLiteral(" \n\t#EXTM3U\n")));
    EXPECT_FALSE(looksLikeHls(QStringLiteral("#extm3u")));
    // CRLF is one break and a lone CR is one too. Empty lines are kept, so dropping them is left
    // to later steps.
    EXPECT_EQ(splitLines(QStringLiteral("a\r\nb\rc\n\nd")), (QStringList{"a", "b", "c", "", "d"}));
    EXPECT_TRUE(isPlaylistUri(QStringLiteral(" low/Index.M3U8?x=1 ")));
    EXPECT_FALSE(isPlaylistUri(QStringLiteral("seg.ts")));
    // The base directory is /a/x/, so ".." leads to /a/ and the result is /a/b/c.ts.
    EXPECT_EQ(absoluteUri(QStringLiteral(" ../b/c.ts "), QUrl(QStringLiteral("https://h/a/x/i.m3u8"))),
              QUrl(QStringLiteral("https://h/a/b/c.ts")));
    EXPECT_EQ(absoluteUri(QStringLiteral("HTTP://o/p.ts"), QUrl(QStringLiteral("https://h/"))),
              QUrl(QStringLiteral("http://o/p.ts")));
    // The unclosed bracket makes the address unreadable. Here that is an error, while
    // mediaDirectory answers the same text with an empty key.
    EXPECT_THROW(absoluteUri(QStringLiteral("http://[::1"), QUrl(QStringLiteral("https://h/"))), FormatError);
}

namespace {

// Playlists served from memory, recording what was asked for.
struct MemoryServer {
    // An empty answer stands for a missing playlist and makes the fetch throw HttpError.
    std::function<QString(const QUrl&)> body;
    // Filled before the answer is looked up, so failed fetches are listed as well.
    QStringList requested;
    QStringList referers;

    Hls::PlaylistWalk walk() {
        Hls::PlaylistWalk walk;
        // The lambda is a coroutine that reaches the server through its captured pointer. Both the
        // server and the walk that holds the lambda must therefore outlive the task. The addresses
        // are taken by value so that they live in the coroutine's own frame across a suspension.
        walk.fetch = [this](QUrl uri, QUrl referer) -> QCoro::Task<Hls::FetchedPlaylist> {
            requested << uri.toString();
            referers << referer.toString();
            const QString text = body(uri);
            if (text.isEmpty())
                throw HttpError(QStringLiteral("playlist HTTP 404"), uri.toString());
            // The address asked for is also returned as the final one, so relative names inside
            // the answer resolve against it.
            co_return Hls::FetchedPlaylist{uri, text.toUtf8()};
        };
        return walk;
    }
};

// The starting text is handed over as if already fetched, so it does not appear among the
// requests. The walk is new for each call and stays alive here until the task has finished.
QString process(MemoryServer& server, const QString& text, const QString& base) {
    Hls::PlaylistWalk walk = server.walk();
    return runTask(Hls::flatten(Hls::FetchedPlaylist{QUrl(base), text.toUtf8()}, walk)).joined();
}

} // namespace

TEST(HlsPlaylistText, MasterPlaylistUsesTheFirstVariantOnly) {
    MemoryServer server;
    server.body = [](const QUrl& uri) {
        // Any other path gets an empty answer, that is, a failure.
        return uri.path().endsWith(u"/low/index.m3u8")
                   ? QStringLiteral("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n#EXTINF:2,\ns0.ts\n#"
                                    "EXT-X-ENDLIST\n")
                   : QString();
    };
    // The tag is recognised although it is indented and in lower case, and the blank line and the
    // comment before the variant's address are skipped.
    const QString master =
        QStringLiteral("#EXTM3U\n  #ext-x-stream-inf:BANDWIDTH=1\n\n# a comment\nlow/index.m3u8\n"
                       "#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh/index.m3u8\n");
    // The key and the segment resolve against the variant's own directory /m/low/, not that of the
    // master.
    EXPECT_EQ(process(server, master, QStringLiteral("https://h/m/master.m3u8")),
              QStringLiteral("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://h/m/low/k.bin\"\n#EXTINF:2,\n"
                             "https://h/m/low/s0.ts\n#EXT-X-ENDLIST"));
    // Exactly one request shows that the second variant is not even tried.
    EXPECT_EQ(server.requested, QStringList{QStringLiteral("https://h/m/low/index.m3u8")});
    // The referer of a nested fetch is the playlist that named it.
    EXPECT_EQ(server.referers, QStringList{QStringLiteral("https://h/m/master.m3u8")});
}

TEST(HlsPlaylistText, NestedPlaylistsInlinedLoopsBrokenFailuresDropped) {
    MemoryServer server;
    const QString top =
        QStringLiteral("#EXTM3U\n#EXTINF:1,\nhttps://h/v/0.ts\npart.m3u8\nmissing.m3u8\n#EXT-X-ENDLIST");
    server.body = [&](const QUrl& uri) -> QString {
        if (uri.path() == u"/v/part.m3u8")
            return QStringLiteral("#EXTM3U\n#EXTINF:1,\n1.ts\nback.m3u8");
        // The loop is recognised by its text: back.m3u8 is another address than index.m3u8 but
        // returns the same content.
        if (uri.path() == u"/v/back.m3u8")
            return top; // a loop back to the first text contributes nothing
        return {};
    };
    const QString result = process(server, top, QStringLiteral("https://h/v/index.m3u8"));
    // The nested text takes the place of the line that named it, header included, with 1.ts
    // resolved against its own playlist. The missing playlist leaves no trace and does not stop
    // the rest.
    EXPECT_EQ(result,
              QStringLiteral("#EXTM3U\n#EXTINF:1,\nhttps://h/v/0.ts\n#EXTM3U\n#EXTINF:1,\nhttps://h/v/1.ts\n"
                             "#EXT-X-ENDLIST"));
    // part, back and missing are requested. The loop costs one fetch, since its text has to arrive
    // before it can be recognised.
    EXPECT_EQ(server.requested.size(), 3);
}

TEST(HlsPlaylistText, HostileNestingIsBounded) {
    // Every answer is a new text that names yet another playlist: a chain, and a wide fan-out.
    // Each answer names a playlist whose name grows by one letter, so no text is ever met twice.
    const auto grown = [](const QUrl& uri) {
        // For "/n.m3u8" this drops the slash and the five characters ".m3u8", leaving "n", and
        // returns "nx.m3u8".
        return uri.path().mid(1).chopped(5) + QStringLiteral("x.m3u8");
    };
    const struct {
        const char* name;
        const char* start;
        std::function<QString(const QUrl&)> body;
        const char* reason;
        // The starting text is not fetched, so the count equals the limit itself.
        int fetches;
    } cases[] = {
        {"endless chain", "#EXTM3U\n#EXTINF:1,\ns.ts\nn.m3u8",
         [&](const QUrl& uri) { return QStringLiteral("#EXTM3U\n#EXTINF:1,\ns.ts\n") + grown(uri); },
         "too many nested playlists", Hls::kMaxPlaylistDepth},
        {"endless variants", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8",
         [&](const QUrl& uri) {
             return QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n") + grown(uri);
         },
         "too many nested playlists", Hls::kMaxPlaylistDepth},
        {"wide fan-out", "#EXTM3U\nfan.m3u8",
         [](const QUrl& uri) {
             if (uri.path() == u"/fan.m3u8") {
                 QStringList lines{QStringLiteral("#EXTM3U")};
                 // One answer with 500 names keeps the depth small, so only the limit on fetches
                 // can stop this case; fan.m3u8 itself uses up one of them.
                 for (int i = 0; i < 500; ++i)
                     lines << QStringLiteral("p%1.m3u8").arg(i);
                 return lines.join(u'\n');
             }
             // The path in the segment name makes the answers differ, so none is skipped as a
             // repeated text.
             return QStringLiteral("#EXTM3U\n#EXTINF:1,\n%1.ts").arg(uri.path());
         },
         "too many playlist fetches", Hls::kMaxPlaylistFetches},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryServer server;
        server.body = c.body;
        try {
            process(server, QString::fromLatin1(c.start), QStringLiteral("https://h/index.m3u8"));
            ADD_FAILURE() << "the walk did not stop";
        } catch (const HttpError& error) {
            // A reached limit has to come out of the whole walk, unlike a single missing playlist,
            // which is dropped quietly.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(c.reason))) << error.what();
        }
        // The limit is checked before a request goes out, so the one that would exceed it is not
        // recorded.
        EXPECT_EQ(server.requested.size(), c.fetches);
    }
}

TEST(HlsPlaylistText, OnlyNetworkAddressesReachThePreparedPlaylist) {
    // Segment, key and init-section addresses of any other scheme fail the playlist (the caller
    // then falls back to the remote playlist); inside a nested playlist they only lose that playlist.
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"file segment", "file:///tmp/streaming-client/hls/seg.ts"},
        {"file key", "#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/hostname\""},
        {"file map in single quotes", "#EXT-X-MAP:uri='FILE:///tmp/init.mp4'"},
        {"data segment", "data:video/mp2t;base64,AAAA"},
        {"ftp key", "#EXT-X-KEY:METHOD=AES-128,URI=\"ftp://k.example/k.bin\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tested line stands between two good segments, so a refusal can only come from that
        // line.
        const QString text = QStringLiteral("#EXTM3U\n#EXTINF:2,\ns0.ts\n") + QString::fromUtf8(c.line) +
                             QStringLiteral("\n#EXTINF:2,\ns1.ts\n#EXT-X-ENDLIST");
        MemoryServer server;
        server.body = [&](const QUrl&) { return text; };
        try {
            process(server, text, QStringLiteral("https://h/v/index.m3u8"));
            ADD_FAILURE() << "a non-network address was accepted";
        } catch (const FormatError& error) {
            // The scheme is judged regardless of case, as the FILE row shows, and ftp counts as
            // non-network here.
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"playlist names a non-network address: "))
                << error.what();
        }
        // Even the good segments s0.ts and s1.ts of the nested playlist are gone: it is dropped as
        // a whole, not line by line.
        const QString nested = process(server, QStringLiteral("#EXTM3U\n#EXTINF:1,\na.ts\nbad.m3u8"),
                                       QStringLiteral("https://h/v/index.m3u8"));
        EXPECT_EQ(nested, QStringLiteral("#EXTM3U\n#EXTINF:1,\nhttps://h/v/a.ts"));
    }
}

TEST(HlsPlaylistText, EmptyTagAddressNamesThePlaylistItself) {
    // URI="" is the playlist's own address, and the rewrite (with its ad removal) goes on.
    QStringList lines{QStringLiteral("#EXTM3U"), QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"\""),
                      QStringLiteral("#EXT-X-MAP:URI=' '")};
    // Six content segments against one ad give the content directory the majority that removal
    // needs.
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("#EXTINF:2,") << QStringLiteral("c%1.ts").arg(i);
    lines << QStringLiteral("#EXT-X-DISCONTINUITY") << QStringLiteral("#EXTINF:2,")
          << QStringLiteral("https://ads.example/a/1.ts") << QStringLiteral("#EXT-X-ENDLIST");
    // The body stays unset because this text names no other playlist and nothing is fetched.
    MemoryServer server;
    const QString result =
        process(server, lines.join(u'\n'), QStringLiteral("https://h/v/index.m3u8?t=1#frag"));
    // The query of the playlist's address is kept and its fragment dropped. The single space in
    // the second tag is trimmed first and so counts as empty too.
    EXPECT_TRUE(result.startsWith(QStringLiteral("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"https://h/v/"
                                                 "index.m3u8?t=1\"\n#EXT-X-MAP:URI='https://h/v/"
                                                 "index.m3u8?t=1'\n#EXTINF:2,\nhttps://h/v/c0.ts\n")))
        << qPrintable(result);
    EXPECT_FALSE(result.contains(QStringLiteral("ads.example"))) << qPrintable(result);
    // The marker before the removed ad must be gone as well, leaving the last content segment
    // directly before the end tag.
    EXPECT_TRUE(result.endsWith(QStringLiteral("https://h/v/c5.ts\n#EXT-X-ENDLIST"))) << qPrintable(result);
}

TEST(HlsPlaylistText, NestedRelativeEncryptedFmp4PlaylistPinnedByteForByte) {
    // A media playlist with relative, dot-segment, query and absolute addresses, AES-128 keys and
    // fMP4 init sections, mixed-case tags, CRLF and padded lines, ads at two levels, a nested
    // master whose variant loops back to the top: the prepared text is pinned whole.
    const QString top = QStringLiteral(
        "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k1.bin\",IV=0x00000000000000000000000000000001\n"
        "#EXT-X-MAP:URI=\"init.mp4\"\n"
        "#EXTINF:4.000,\nseg_0.m4s?t=abc&e=1\n"
        "#EXTINF:4.000,\n../shared/seg_1.m4s\n"
        "#EXTINF:4.000,\nhttps://CDN.example:443/v/title/seg_2.m4s\n"
        "part2/master.m3u8\n"
        "#EXT-X-DISCONTINUITY\n#EXT-X-KEY:METHOD=NONE\n#EXT-X-CUE-OUT:6\n"
        "#EXTINF:3.0,\nhttps://ads.example/ad/a0.ts\n#EXTINF:3.0,\nhttps://ads.example/ad/a1.ts\n"
        "#EXT-X-DISCONTINUITY\n#EXT-X-CUE-IN\n"
        "#ext-x-key:METHOD=AES-128,uri='/keys/k2.bin'\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXT-X-PROGRAM-DATE-TIME:2024-01-01T00:00:00Z\n"
        "#EXTINF:4.000,\nsub/dir/seg_3.m4s\n#EXTINF:4.000,\n./seg_4.m4s\n#EXTINF:4.000,\nseg_5~x.m4s\n"
        "missing.m3u8\n#EXT-X-ENDLIST\n");
    const QString master = QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\r\nlow/index.m3u8\r\n"
                                          "#EXT-X-STREAM-INF:BANDWIDTH=1600000\r\nhigh/index.m3u8\r\n");
    // From /v/title/part2/low/ the "../../" leads back to /v/title/, so these segments share the
    // directory of the top playlist's own. The lower-case duration tag is understood but passed on
    // as written.
    const QString low = QStringLiteral(
        "#EXTM3U\r\n#EXT-X-TARGETDURATION:4\r\n#EXT-X-MAP:URI=\"../../init.mp4\"\r\n"
        "#extinf:4.000,\r\n../../seg_10.m4s\r\n#EXTINF:4.000,\r\n  ../../seg_11.m4s  \r\n\r\n"
        "#EXT-X-DISCONTINUITY\r\n#EXTINF:2.0,\r\nhttps://ads.example/ad/b0.ts\r\n#EXT-X-DISCONTINUITY\r\n"
        "#EXTINF:4.000,\r\n../../seg_12.m4s\r\nback.m3u8\r\n#EXT-X-ENDLIST\r\n");
    MemoryServer server;
    server.body = [&](const QUrl& uri) -> QString {
        const QString path = uri.path();
        if (path == u"/v/title/part2/master.m3u8")
            return master;
        if (path == u"/v/title/part2/low/index.m3u8")
            return low;
        // By text this is the top playlist again, so it contributes nothing although it is
        // fetched.
        if (path == u"/v/title/part2/low/back.m3u8")
            return top;
        return {};
    };
    const QString result = process(server, top, QStringLiteral("https://cdn.example/v/title/index.m3u8"));
    // seg_1 resolves to /v/shared and is removed like the ads, for not being in the leading
    // directory. seg_2 keeps its explicit port 443 in the output, yet its key has none, so it
    // counts as /v/title content.
    EXPECT_EQ(
        result,
        QStringLiteral(
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"https://cdn.example/v/title/keys/k1.bin\","
            "IV=0x00000000000000000000000000000001\n"
            "#EXT-X-MAP:URI=\"https://cdn.example/v/title/init.mp4\"\n"
            "#EXTINF:4.000,\nhttps://cdn.example/v/title/seg_0.m4s?t=abc&e=1\n"
            "#EXTINF:4.000,\nhttps://cdn.example:443/v/title/seg_2.m4s\n"
            "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXT-X-MAP:URI=\"https://cdn.example/v/title/init.mp4\"\n"
            "#extinf:4.000,\nhttps://cdn.example/v/title/seg_10.m4s\n"
            "#EXTINF:4.000,\nhttps://cdn.example/v/title/seg_11.m4s\n"
            "#EXTINF:4.000,\nhttps://cdn.example/v/title/seg_12.m4s\n#EXT-X-ENDLIST\n"
            "#EXTINF:4.000,\nhttps://cdn.example/v/title/seg_4.m4s\n"
            "#EXTINF:4.000,\nhttps://cdn.example/v/title/seg_5~x.m4s\n#EXT-X-ENDLIST"))
        << qPrintable(result);
    // The walk goes depth first: the variant and its loop are finished before the top playlist's
    // later missing.m3u8 is asked for. The second variant of the master is absent from the list.
    EXPECT_EQ(server.requested,
              (QStringList{QStringLiteral("https://cdn.example/v/title/part2/master.m3u8"),
                           QStringLiteral("https://cdn.example/v/title/part2/low/index.m3u8"),
                           QStringLiteral("https://cdn.example/v/title/part2/low/back.m3u8"),
                           QStringLiteral("https://cdn.example/v/title/missing.m3u8")}));
}

TEST(HlsPlaylistText, ThePreparationAsAWholeIsBounded) {
    // Three nested answers of 12 Mi characters each are more than a preparation may read in all:
    // the whole walk stops.
    const QString big = QStringLiteral("#EXTM3U\n#EXTINF:1,\ns.ts\n") + QString(12 * 1024 * 1024, u'#');
    MemoryServer server;
    // The same text is served each time and still counts in full, so repeated content does not
    // escape the limit.
    server.body = [&](const QUrl&) { return big; };
    try {
        process(server, QStringLiteral("#EXTM3U\na.m3u8\nb.m3u8\nc.m3u8\n"),
                QStringLiteral("https://h/index.m3u8"));
        ADD_FAILURE() << "the walk did not stop";
    } catch (const HttpError& error) {
        // The error must leave the walk, not be swallowed as the failure of one nested playlist.
        EXPECT_TRUE(
            QString::fromUtf8(error.what())
                .startsWith(QStringLiteral("HttpException: playlists larger than 33554432 bytes in all")))
            << error.what();
    }
    // The third answer is requested because the sum passes the limit only with its content.
    EXPECT_EQ(server.requested.size(), 3);
}
