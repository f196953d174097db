// HLS preparation against a real local server: the probe roads and the cache, hand-followed
// redirects and their failures, the bounds against hostile servers, the playlist files and dispose,
// and playlist bytes read as their decoded text would be.

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "services/hls_prepare_service.h"
#include "services/playback_log.h"
#include "support/large_reply.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace quenna;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

const char* kMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nseg0.ts\n#EXTINF:2,\nseg1.ts\n#EXT-X-ENDLIST\n";

// A server that counts requests per path and remembers the Referer of each.
class CountingServer {
public:
    CountingServer() {
        server.server().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex);
            ++counts[request.path];
            referers[request.path] = request.get_header_value("Referer");
            agents[request.path] = request.get_header_value("User-Agent");
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    int count(const std::string& path) {
        std::lock_guard lock(mutex);
        return counts[path];
    }
    int total() {
        std::lock_guard lock(mutex);
        int sum = 0;
        for (const auto& [path, n] : counts)
            sum += n;
        return sum;
    }
    std::string referer(const std::string& path) {
        std::lock_guard lock(mutex);
        return referers[path];
    }
    std::string agent(const std::string& path) {
        std::lock_guard lock(mutex);
        return agents[path];
    }
    void redirect(const std::string& path, const std::string& location, int status = 302) {
        server.server().Get(path, [location, status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            if (!location.empty())
                response.set_header("Location", location);
            response.set_content("moved", "text/plain");
        });
    }
    void serve(const std::string& path, const std::string& body, int status = 200) {
        server.server().Get(path, [body, status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/vnd.apple.mpegurl");
        });
    }
    std::string url(const std::string& path) const { return server.base().toStdString() + path; }

    LocalHttpServer server;

private:
    std::mutex mutex;
    std::map<std::string, int> counts;
    std::map<std::string, std::string> referers;
    std::map<std::string, std::string> agents;
};

class HlsPrepareServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlaybackLog::setSink([this](const QString& line) { log.append(line); });
    }
    void TearDown() override { PlaybackLog::setSink({}); }

    QString logged() const { return log.join(u'\n'); }

    testing_support::TempProfile profile;
    Clock clock;
    QStringList log;
};

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

QString readFile(const QString& fileUrl) {
    QFile file(QUrl(fileUrl).toLocalFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(HlsPrepareServiceTest, ProbeRoadsAndCache) {
    CountingServer s;
    s.serve("/a/embed/ok.m3u8", kMedia);
    s.redirect("/a/embed/moved.m3u8", "/real/index.m3u8");
    s.serve("/real/index.m3u8", kMedia);
    s.redirect("/a/embed/ftp.m3u8", "ftp://files.example/x.m3u8");
    s.redirect("/a/embed/nowhere.m3u8", "  ");
    s.serve("/a/embed/gone.m3u8", "nope", 404);
    s.redirect("/a/embed/broken.m3u8", "/real/missing.m3u8", 307);
    s.serve("/x/abc.m3u8", kMedia);
    s.server.start();
    const std::string dead =
        "http://127.0.0.1:" + std::to_string(testing_support::closedPort()) + "/a/embed/x.m3u8";

    HlsPrepareService service(profile.paths(), clock);
    const struct Case {
        const char* name;
        std::string url;
        std::string path; // the probed path, counted
        std::optional<int> status;
        bool local;
        std::string resultUrl; // empty: the address as passed
        bool cached;
        int requests; // requests of the first call, all paths
        const char* logLine;
    } cases[] = {
        {"200: server rewrite, cached", s.url("/a/embed/ok.m3u8"), "/a/embed/ok.m3u8", 200, false, "", true,
         1, "server-rewrite status=200 host=127.0.0.1"},
        {"the same address with a trailing space is another key", s.url("/a/embed/ok.m3u8") + " ",
         "/a/embed/ok.m3u8", 200, false, "", true, 1, "server-rewrite status=200 host=127.0.0.1"},
        {"302: client rewrite, cached", s.url("/a/embed/moved.m3u8"), "/a/embed/moved.m3u8", 302, true, "",
         true, 2, "client-rewrite status=302 upstream=127.0.0.1"},
        {"ftp Location: unchanged, no further request", s.url("/a/embed/ftp.m3u8"), "/a/embed/ftp.m3u8", 302,
         false, "", false, 1, nullptr},
        {"blank Location: unchanged", s.url("/a/embed/nowhere.m3u8"), "/a/embed/nowhere.m3u8", 302, false, "",
         false, 1, nullptr},
        {"404: unchanged, not cached", s.url("/a/embed/gone.m3u8"), "/a/embed/gone.m3u8", 404, false, "",
         false, 1, nullptr},
        {"failed rewrite: redirect target, cached", s.url("/a/embed/broken.m3u8"), "/a/embed/broken.m3u8",
         307, false, s.url("/real/missing.m3u8"), true, 2,
         "client-rewrite fallback reason=HttpException: playlist HTTP 404, uri = "},
        {"probe failure: unchanged, not cached", dead, "", std::nullopt, false, "", false, 0,
         "probe fallback reason=SocketException: Connection refused"},
        {"not an embed playlist: no request", s.url("/x/abc.m3u8"), "/x/abc.m3u8", std::nullopt, false, "",
         false, 0, nullptr},
        {"not http", "ftp://127.0.0.1/embed/a.m3u8", "", std::nullopt, false, "", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const int before = s.total();
        const HlsPreparedMedia first = runTask(service.prepare(q(c.url)));
        EXPECT_EQ(s.total() - before, c.requests);
        EXPECT_EQ(first.probeStatus, c.status);
        EXPECT_EQ(first.isLocal, c.local);
        const QString expectedUrl = q(c.resultUrl.empty() ? c.url : c.resultUrl);
        EXPECT_TRUE(c.local ? first.url.startsWith(u"file:///") : first.url == expectedUrl)
            << qPrintable(first.url);
        if (c.logLine) {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].contains(QLatin1String(c.logLine))) << qPrintable(log[0]);
            EXPECT_TRUE(log[0].contains(QStringLiteral("][PLAY][HLS_PREPARE] ")));
        } else {
            EXPECT_TRUE(log.isEmpty()) << qPrintable(logged());
        }
        const int afterFirst = s.total();
        const HlsPreparedMedia second = runTask(service.prepare(q(c.url)));
        EXPECT_EQ(second, first);
        EXPECT_EQ(s.total() - afterFirst, c.cached ? 0 : c.requests);
        if (!c.path.empty() && c.requests > 0) {
            EXPECT_EQ(s.agent(c.path), "Mozilla/5.0");
        }
    }
    // The probe carries no Referer; the playlist fetch names the redirect target as its first Referer.
    EXPECT_EQ(s.referer("/a/embed/moved.m3u8"), "");
    EXPECT_EQ(s.referer("/real/index.m3u8"), s.url("/real/index.m3u8"));
    // A third look at the cache still finds the whole result.
    const QString local = runTask(service.prepare(q(s.url("/a/embed/moved.m3u8")))).url;
    EXPECT_EQ(readFile(local), q("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + s.url("/real/seg0.ts") +
                                 "\n#EXTINF:2,\n" + s.url("/real/seg1.ts") + "\n#EXT-X-ENDLIST"));
}

TEST_F(HlsPrepareServiceTest, TwentyRedirectsFollowedTheTwentyFirstFails) {
    CountingServer s;
    s.server.server().Get(R"(/r/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const int left = std::stoi(request.matches[1]);
        if (left == 0) {
            response.set_content(kMedia, "application/vnd.apple.mpegurl");
            return;
        }
        response.status = 302;
        response.set_header("Location", "/r/" + std::to_string(left - 1));
    });
    s.redirect("/e/embed/twenty.m3u8", "/r/20");
    s.redirect("/e/embed/more.m3u8", "/r/21");
    s.server.start();

    HlsPrepareService service(profile.paths(), clock);
    const HlsPreparedMedia twenty = runTask(service.prepare(q(s.url("/e/embed/twenty.m3u8"))));
    EXPECT_TRUE(twenty.isLocal);
    EXPECT_EQ(s.count("/r/0"), 1);
    // Each hop names the address it came from.
    EXPECT_EQ(s.referer("/r/20"), s.url("/r/20"));
    EXPECT_EQ(s.referer("/r/19"), s.url("/r/20"));
    EXPECT_EQ(s.referer("/r/0"), s.url("/r/1"));
    EXPECT_TRUE(readFile(twenty.url).contains(q(s.url("/r/seg0.ts"))));

    log.clear();
    const HlsPreparedMedia more = runTask(service.prepare(q(s.url("/e/embed/more.m3u8"))));
    EXPECT_EQ(more, (HlsPreparedMedia{q(s.url("/r/21")), false, 302}));
    EXPECT_EQ(s.count("/r/0"), 1); // the 21st redirect response, from /r/1, is where it stopped
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(
        q("client-rewrite fallback reason=HttpException: too many redirects, uri = " + s.url("/r/1"))))
        << qPrintable(log[0]);
}

TEST_F(HlsPrepareServiceTest, FetchFailureTexts) {
    CountingServer s;
    s.serve("/blank.m3u8", " \r\n\t");
    s.serve("/missing.m3u8", "nope", 404);
    s.redirect("/nolocation.m3u8", "");
    s.redirect("/ftp.m3u8", "ftp://files.example/p.m3u8", 301);
    s.serve("/latin1.m3u8", "#EXTM3U\n\xff\xfe\n");
    s.server.start();
    HttpClient http;
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"/blank.m3u8", "HttpException: empty playlist, uri = " + s.url("/blank.m3u8")},
        {"/missing.m3u8", "HttpException: playlist HTTP 404, uri = " + s.url("/missing.m3u8")},
        {"/nolocation.m3u8", "HttpException: redirect without Location, uri = " + s.url("/nolocation.m3u8")},
        {"/ftp.m3u8", "HttpException: unsupported redirect scheme, uri = ftp://files.example/p.m3u8"},
        {"/latin1.m3u8", "playlist is not valid UTF-8: " + s.url("/latin1.m3u8")},
    };
    for (const auto& c : cases) {
        try {
            runTask(HlsPrepareService::fetchPlaylist(http, QUrl(q(s.url(c.path))), QUrl(q(s.url(c.path)))));
            ADD_FAILURE() << c.path << " did not fail";
        } catch (const Error& error) {
            EXPECT_EQ(error.what(), c.text);
        }
    }
    // A playlist line may name a local file; it is never read.
    EXPECT_THROW(runTask(HlsPrepareService::fetchPlaylist(
                     http, QUrl(QStringLiteral("file:///etc/hostname.m3u8")), QUrl(q(s.url("/"))))),
                 HttpError);
}

// Each body is served as these exact bytes and prepared through a redirect to it. What is written
// is the playlist as its decoded text would read, in UTF-8 with absolute addresses: the fetcher
// keeps the bytes, so it has to drop what decoding dropped and trim what QString::trimmed trimmed.
TEST_F(HlsPrepareServiceTest, PlaylistBytesReadAsTheirDecodedText) {
    const struct Case {
        const char* name;
        std::string body;
        // The prepared file, "{dir}" standing for the address of the directory the body came from;
        // empty when the preparation must fall back to the redirect target.
        std::string written;
        // The logged fallback reason, "{uri}" standing for the body's address.
        std::string reason;
    } cases[] = {
        // A byte order mark is no character of the text, so the first line is the header itself.
        {"leading byte order mark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:2,\nseg0.ts\n#EXT-X-ENDLIST\n",
         "#EXTM3U\n#EXTINF:2,\n{dir}seg0.ts\n#EXT-X-ENDLIST", ""},
        // Without the mark, a tab, U+3000 and a line end are all white space: nothing to play.
        {"byte order mark and spaces only", "\xEF\xBB\xBF \t\xE3\x80\x80\r\n", "",
         "HttpException: empty playlist, uri = {uri}"},
        // "\r\n" ends one line, and the empty line between two of them is dropped.
        {"CRLF line ends",
         "#EXTM3U\r\n#EXT-X-TARGETDURATION:2\r\n\r\n#EXTINF:2,\r\nseg0.ts\r\n#EXT-X-ENDLIST\r\n",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n{dir}seg0.ts\n#EXT-X-ENDLIST", ""},
        // U+3000, U+00A0 and U+2003 are white space to QChar: trimmed, the lines are a plain tag, a
        // plain relative segment and a key tag whose address is made absolute.
        {"Unicode spaces around tags and a segment",
         "#EXTM3U\n\xE3\x80\x80#EXTINF:2,\xC2\xA0\n\xE2\x80\x83seg0.ts\xE3\x80\x80\n"
         "\xC2\xA0#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\xE2\x80\x83\n#EXTINF:2,\nseg1.ts\n",
         "#EXTM3U\n#EXTINF:2,\n{dir}seg0.ts\n#EXT-X-KEY:METHOD=AES-128,URI=\"{dir}k.bin\"\n#EXTINF:2,\n"
         "{dir}seg1.ts",
         ""},
        // The first three bytes of a four-byte character end the body: decoding leaves the
        // unfinished character out, so the last line is the segment name alone.
        {"last character cut off", "#EXTM3U\n#EXTINF:2,\nseg0.ts\xF0\x9F\x8E",
         "#EXTM3U\n#EXTINF:2,\n{dir}seg0.ts", ""},
        // The same three bytes followed by more text are no character at all.
        {"character cut in the middle", "#EXTM3U\n#EXTINF:2,\nseg0\xF0\x9F\x8E.ts\n#EXT-X-ENDLIST\n", "",
         "playlist is not valid UTF-8: {uri}"},
        // An address is written fully encoded: each non-ASCII character as the percent-escapes of
        // its UTF-8 bytes (é C3 A9, 節 E7 AF 80), the first and last characters of the line included.
        {"non-ASCII address", "#EXTM3U\n#EXTINF:2,\n\xC3\xA9t\xC3\xA9/s\xE7\xAF\x80\n",
         "#EXTM3U\n#EXTINF:2,\n{dir}%C3%A9t%C3%A9/s%E7%AF%80", ""},
        // Escapes already there are the encoded form: they are written as they came, "%2B" and
        // "%3D" not turned into the query delimiters "+" and "=".
        {"percent-escaped address", "#EXTM3U\n#EXTINF:2,\nseg%20one.ts?sig=a%2Bb%3D\n",
         "#EXTM3U\n#EXTINF:2,\n{dir}seg%20one.ts?sig=a%2Bb%3D", ""},
    };
    CountingServer s;
    for (size_t i = 0; i < std::size(cases); ++i) {
        s.redirect("/e/embed/" + std::to_string(i) + ".m3u8", "/real/" + std::to_string(i) + ".m3u8");
        s.serve("/real/" + std::to_string(i) + ".m3u8", cases[i].body);
    }
    s.server.start();
    const auto fill = [](std::string text, const std::string& mark, const std::string& value) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
            text.replace(at, mark.size(), value);
        return text;
    };

    HlsPrepareService service(profile.paths(), clock);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        log.clear();
        const std::string target = s.url("/real/" + std::to_string(i) + ".m3u8");
        const HlsPreparedMedia media =
            runTask(service.prepare(q(s.url("/e/embed/" + std::to_string(i) + ".m3u8"))));
        if (c.written.empty()) {
            EXPECT_EQ(media, (HlsPreparedMedia{q(target), false, 302}));
            EXPECT_EQ(log.size(), 1);
            EXPECT_TRUE(logged().endsWith(QStringLiteral("client-rewrite fallback reason=") +
                                          q(fill(c.reason, "{uri}", target))))
                << qPrintable(logged());
            continue;
        }
        // Every row is reported: a fallback where a file was due shows as an empty file text.
        QFile file(QUrl(media.url).toLocalFile());
        EXPECT_TRUE(media.isLocal && file.open(QIODevice::ReadOnly)) << qPrintable(logged());
        EXPECT_EQ(file.readAll().toStdString(), fill(c.written, "{dir}", s.url("/real/")));
    }
}

TEST_F(HlsPrepareServiceTest, HostileNestingFallsBackToTheRedirectTarget) {
    CountingServer s;
    // Every playlist names a new one: an endless chain, and a fan-out of 1000 distinct playlists.
    s.server.server().Get(R"(/chain/(\d+)\.m3u8)",
                          [](const httplib::Request& request, httplib::Response& response) {
                              const int n = std::stoi(request.matches[1]);
                              response.set_content("#EXTM3U\n#EXTINF:1,\ns" + std::to_string(n) + ".ts\n" +
                                                       std::to_string(n + 1) + ".m3u8\n",
                                                   "application/vnd.apple.mpegurl");
                          });
    s.server.server().Get(R"(/fan/(\d+)\.m3u8)",
                          [](const httplib::Request& request, httplib::Response& response) {
                              const int n = std::stoi(request.matches[1]);
                              std::string body = "#EXTM3U\n#EXTINF:1,\ns" + std::to_string(n) + ".ts\n";
                              if (n == 0)
                                  for (int i = 1; i <= 1000; ++i)
                                      body += std::to_string(i) + ".m3u8\n";
                              response.set_content(body, "application/vnd.apple.mpegurl");
                          });
    s.redirect("/e/embed/chain.m3u8", "/chain/0.m3u8");
    s.redirect("/e/embed/fan.m3u8", "/fan/0.m3u8");
    s.server.start();

    HlsPrepareService service(profile.paths(), clock);
    const struct {
        const char* name;
        std::string embed;
        std::string target;
        const char* reason;
        int fetches;
    } cases[] = {
        {"chain", "/e/embed/chain.m3u8", "/chain/0.m3u8", "too many nested playlists",
         HlsPlaylistText::kMaxPlaylistDepth + 1},
        {"fan-out", "/e/embed/fan.m3u8", "/fan/0.m3u8", "too many playlist fetches",
         HlsPlaylistText::kMaxPlaylistFetches},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const int before = s.total();
        const HlsPreparedMedia media = runTask(service.prepare(q(s.url(c.embed))));
        EXPECT_EQ(media, (HlsPreparedMedia{q(s.url(c.target)), false, 302}));
        EXPECT_EQ(s.total() - before, 1 + c.fetches); // the probe, then the bounded fetches
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QStringLiteral("client-rewrite fallback reason=HttpException: ") +
                                    QLatin1String(c.reason)))
            << qPrintable(log[0]);
    }
    EXPECT_TRUE(service.temporaryFiles().isEmpty());
}

TEST_F(HlsPrepareServiceTest, PlaylistFilesAndDispose) {
    CountingServer s;
    s.redirect("/e/embed/one.m3u8", "/real/index.m3u8");
    s.redirect("/e/embed/two.m3u8", "/real/index.m3u8");
    s.redirect("/e/embed/three.m3u8", "/real/index.m3u8");
    s.serve("/real/index.m3u8", kMedia);
    s.server.start();

    clock.setNowUs(1714594507123456);
    HlsPrepareService service(profile.paths(), clock);
    const QString dir = profile.paths().privateTempDir() + QStringLiteral("/streaming-client/hls");
    QStringList files;
    for (const char* name : {"/e/embed/one.m3u8", "/e/embed/two.m3u8", "/e/embed/three.m3u8"}) {
        const HlsPreparedMedia media = runTask(service.prepare(q(s.url(name))));
        ASSERT_TRUE(media.isLocal);
        files << QUrl(media.url).toLocalFile();
    }
    // A pinned clock must not make two preparations share a file.
    EXPECT_EQ(files, (QStringList{dir + QStringLiteral("/playlist_1714594507123456.m3u8"),
                                  dir + QStringLiteral("/playlist_1714594507123457.m3u8"),
                                  dir + QStringLiteral("/playlist_1714594507123458.m3u8")}));
    EXPECT_EQ(service.temporaryFiles(), files);
    EXPECT_EQ(
        QFileInfo(profile.paths().privateTempDir()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    ASSERT_TRUE(QFile::remove(files[1])); // already gone
    service.dispose();
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << qPrintable(file);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(service.temporaryFiles().isEmpty());

    // After dispose the cache is empty and nothing more is fetched or written.
    log.clear();
    const int before = s.total();
    const HlsPreparedMedia after = runTask(service.prepare(q(s.url("/e/embed/one.m3u8"))));
    EXPECT_EQ(after, (HlsPreparedMedia{q(s.url("/e/embed/one.m3u8")), false, std::nullopt}));
    EXPECT_EQ(s.total(), before);
    EXPECT_TRUE(logged().contains(
        QStringLiteral("probe fallback reason=Bad state: HLS preparation service is disposed")));
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

TEST_F(HlsPrepareServiceTest, PreparationOutlivesItsService) {
    CountingServer s;
    s.redirect("/e/embed/slow.m3u8", "/real/index.m3u8");
    s.server.server().Get("/real/index.m3u8", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        response.set_content(kMedia, "application/vnd.apple.mpegurl");
    });
    s.server.start();

    auto service = std::make_unique<HlsPrepareService>(profile.paths(), clock);
    QCoro::Task<HlsPreparedMedia> running = service->prepare(q(s.url("/e/embed/slow.m3u8")));
    QDeadlineTimer deadline(10000);
    while (s.count("/real/index.m3u8") == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(s.count("/real/index.m3u8"), 1);
    // The detail screen closes while its pre-roll preparation is still fetching.
    service->dispose();
    service.reset();
    const HlsPreparedMedia media = runTask(std::move(running));
    EXPECT_EQ(media, (HlsPreparedMedia{q(s.url("/real/index.m3u8")), false, 302}));
    EXPECT_TRUE(logged().contains(
        QStringLiteral("client-rewrite fallback reason=Bad state: HLS preparation service is disposed")));
    EXPECT_TRUE(QDir(profile.paths().privateTempDir() + QStringLiteral("/streaming-client/hls"))
                    .entryList(QDir::Files)
                    .isEmpty());
}

TEST_F(HlsPrepareServiceTest, LocalAddressesInARemotePlaylistFallBack) {
    CountingServer s;
    s.redirect("/e/embed/segments.m3u8", "/real/segments.m3u8");
    s.serve("/real/segments.m3u8", "#EXTM3U\n#EXTINF:2,\nfile:///etc/hostname\n#EXT-X-ENDLIST\n");
    s.redirect("/e/embed/key.m3u8", "/real/key.m3u8");
    s.serve("/real/key.m3u8",
            "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/hostname\"\n#EXTINF:2,\nseg0.ts\n");
    s.server.start();

    HlsPrepareService service(profile.paths(), clock);
    for (const char* name : {"segments", "key"}) {
        SCOPED_TRACE(name);
        log.clear();
        const HlsPreparedMedia media =
            runTask(service.prepare(q(s.url(std::string("/e/embed/") + name + ".m3u8"))));
        EXPECT_EQ(media, (HlsPreparedMedia{q(s.url(std::string("/real/") + name + ".m3u8")), false, 302}));
        EXPECT_TRUE(logged().contains(QStringLiteral(
            "client-rewrite fallback reason=playlist names a non-network address: file:///etc/hostname")))
            << qPrintable(logged());
    }
    EXPECT_TRUE(service.temporaryFiles().isEmpty());
}

// AddressSanitizer keeps freed blocks resident in a quarantine (256 MiB by default), which would
// count freed bodies in the peak measured below; a small quarantine leaves the client's own memory.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=8";
}

TEST_F(HlsPrepareServiceTest, OverLimitPlaylistsFallBackWithinBoundedMemory) {
    // Made piece by piece while sending, so that only the client's memory grows: 40 MiB declared in
    // advance, and 17 MiB sent in chunks without a declared length.
    std::string piece = "#EXTM3U\n";
    while (piece.size() < 256 * 1024)
        piece += "#EXTINF:1,\nhttps://cdn.example/v/seg.ts\n";
    piece.resize(256 * 1024, '#');
    constexpr size_t kDeclared = 40u * 1024 * 1024;
    constexpr size_t kChunked = 17u * 1024 * 1024;
    CountingServer s;
    s.redirect("/e/embed/declared.m3u8", "/big/declared.m3u8");
    s.server.server().Get(
        "/big/declared.m3u8", [&piece](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(kDeclared, "application/vnd.apple.mpegurl",
                                          [&piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                              const size_t n =
                                                  std::min(length, piece.size() - offset % piece.size());
                                              return sink.write(piece.data() + offset % piece.size(), n);
                                          });
        });
    s.redirect("/e/embed/chunked.m3u8", "/big/chunked.m3u8");
    s.server.server().Get(
        "/big/chunked.m3u8", [&piece](const httplib::Request&, httplib::Response& response) {
            auto sent = std::make_shared<size_t>(0);
            response.set_chunked_content_provider("application/vnd.apple.mpegurl",
                                                  [&piece, sent](size_t, httplib::DataSink& sink) {
                                                      if (!sink.write(piece.data(), piece.size()))
                                                          return false;
                                                      *sent += piece.size();
                                                      if (*sent >= kChunked)
                                                          sink.done();
                                                      return true;
                                                  });
        });
    s.server.start();

    // Only what follows counts: the kernel sets the peak back to the present size (the tests
    // before this one in the process have their own peaks).
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    const long before = testing_support::peakResidentMiB();
    HlsPrepareService service(profile.paths(), clock);
    for (const char* name : {"declared", "chunked"}) {
        SCOPED_TRACE(name);
        log.clear();
        const HlsPreparedMedia media =
            runTask(service.prepare(q(s.url(std::string("/e/embed/") + name + ".m3u8"))));
        EXPECT_EQ(media, (HlsPreparedMedia{q(s.url(std::string("/big/") + name + ".m3u8")), false, 302}));
        // The bound is named, whether the playlist fetch or the HTTP client stops the body.
        const QString reason = logged();
        EXPECT_TRUE(reason.contains(QStringLiteral("client-rewrite fallback reason=HttpException: ")) &&
                    reason.contains(QStringLiteral("larger than")) &&
                    reason.contains(QStringLiteral("%1 bytes").arg(HlsPrepareService::kMaxPlaylistBytes)))
            << qPrintable(reason);
    }
    EXPECT_TRUE(service.temporaryFiles().isEmpty());
    // A body kept up to its 16 MiB bound, with its text; the whole 40 MiB one would be three times that.
    EXPECT_GT(before, 0);
    EXPECT_LT(testing_support::peakResidentMiB() - before, 100) << "peak resident size growth in MiB";
}
