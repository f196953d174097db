/*
 * Generates a long HLS stream with ffmpeg, then serves it beside routes that redirect, stall, loop
 * or answer with the wrong content. Handlers run on the server's threads and share m_paths under
 * m_mutex, while those that wait poll m_released. The destructor sets that flag before the members
 * are destroyed, which lets the waiting handlers return and the server's thread be joined.
 */
#include "support/media_host.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <thread>

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// Encodes 2700 seconds at one frame a second. A keyframe every 10 frames falls on each 60-second
// mark, so segments can be cut there: 2700 / 60 = 45 files, seg000.ts to seg044.ts.
bool makeLongHls(const QString& dir) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=64x48:rate=1",
                                            "-t",
                                            QString::number(MediaHost::kMediaMs / 1000),
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-g",
                                            "10",
                                            "-f",
                                            "hls",
                                            "-hls_time",
                                            "60",
                                            "-hls_playlist_type",
                                            "vod",
                                            "-hls_segment_filename",
                                            dir + "/seg%03d.ts",
                                            dir + "/index.m3u8"});
    // False when ffmpeg cannot be started, runs longer than three minutes or exits with an error.
    return ffmpeg.waitForFinished(180000) && ffmpeg.exitCode() == 0;
}

} // namespace

MediaHost::MediaHost() {
    ok = makeLongHls(m_dir.path());
    // Without media no route is set and the server is not started, so url() has no usable port;
    // check ok first.
    if (!ok)
        return;
    sentinel = m_dir.path() + "/sentinel.m3u8";
    QFile local(sentinel);
    // The playlist lies next to the segments, so its relative seg000.ts resolves and a client that
    // opened it would find real media.
    ok = local.open(QIODevice::WriteOnly) &&
         local.write("#EXTM3U\n#EXTINF:60,\nseg000.ts\n#EXT-X-ENDLIST\n") > 0;
    auto& server = m_http.server();
    server.set_mount_point("/hls", m_dir.path().toStdString());
    // httplib calls the logger once a response has been written, so a request still held by a
    // waiting route is not in m_paths yet.
    server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_paths.push_back(request.path);
    });
    // Any number leads to the same stream, which gives tests many distinct addresses; the
    // redirected request is logged separately under /hls/.
    server.Get(R"(/embed/good/(\d+)/index.m3u8)", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/hls/index.m3u8");
    });
    server.Get("/embed/slow/index.m3u8", [this](const httplib::Request&, httplib::Response& response) {
        // Up to 150 × 10 ms = 1.5 s. Checking m_released at each step keeps teardown from waiting
        // out the rest.
        for (int i = 0; i < 150 && !m_released; ++i)
            std::this_thread::sleep_for(10ms);
        response.status = 404;
    });
    // Accepts and never answers (within a test's time).
    server.Get("/silent/index.m3u8", [this](const httplib::Request&, httplib::Response& response) {
        // Up to 800 × 10 ms = 8 s before the 504.
        for (int i = 0; i < 800 && !m_released; ++i)
            std::this_thread::sleep_for(10ms);
        response.status = 504;
    });
    installHostileRoutes(server);
    m_http.start();
}

int MediaHost::count(const std::string& prefix) {
    std::lock_guard lock(m_mutex);
    // rfind(prefix, 0) can match only at position 0: "/hls/" counts "/hls/seg001.ts" but not
    // "/x/hls/seg001.ts".
    return int(std::count_if(m_paths.begin(), m_paths.end(),
                             [&](const std::string& path) { return path.rfind(prefix, 0) == 0; }));
}

// Counts requests, not distinct files: a segment fetched twice counts twice, and answered /stall/
// requests count too.
int MediaHost::segmentCount() {
    std::lock_guard lock(m_mutex);
    return int(std::count_if(m_paths.begin(), m_paths.end(),
                             [](const std::string& path) { return path.ends_with(".ts"); }));
}

void MediaHost::installHostileRoutes(httplib::Server& server) {
    server.Get("/hostile/variants.m3u8", [](const httplib::Request&, httplib::Response& response) {
        std::string master = "#EXTM3U\n";
        // Bandwidths run from 100000 to 100499, so every variant is distinct, and no route serves
        // /missing/, so each one ends in a 404.
        for (int n = 0; n < 500; ++n)
            master += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(100000 + n) + "\n/missing/" +
                      std::to_string(n) + ".m3u8\n";
        response.set_content(master, "application/vnd.apple.mpegurl");
    });
    server.Get("/hostile/loop.m3u8", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/hostile/loop.m3u8");
    });
    server.Get("/hostile/stalling.m3u8", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n/stall/0.ts\n"
                             "#EXTINF:10,\n/stall/1.ts\n#EXT-X-ENDLIST\n",
                             "application/vnd.apple.mpegurl");
    });
    server.Get(R"(/stall/(\d+)\.ts)", [this](const httplib::Request&, httplib::Response& response) {
        // No time limit here, unlike /silent/: the handler keeps its server thread until the host
        // is destroyed.
        while (!m_released)
            std::this_thread::sleep_for(10ms);
        response.status = 504;
    });
    // The first answer is a master naming the stream; every later one is a page.
    server.Get("/hostile/changing.m3u8", [this](const httplib::Request&, httplib::Response& response) {
        // The atomic post-increment lets exactly one request see 0, even when two arrive together.
        // The count lasts as long as the host, so a second playback gets the page at once.
        if (m_changingAnswers++ == 0)
            response.set_content("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n/hls/index.m3u8\n",
                                 "application/vnd.apple.mpegurl");
        else
            response.set_content("<html>已下架</html>", "text/html");
    });
    // Sent with status 200 under an .m3u8 path, so only the content type and the body show that it
    // is no playlist.
    server.Get("/hostile/page.m3u8", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<!doctype html><html><body>请登录</body></html>", "text/html");
    });
    server.Get("/hostile/endless.m3u8", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/vnd.apple.mpegurl", [this](size_t offset, httplib::DataSink& sink) {
                // Returning false aborts the transfer; sink.done() is never called, so the body
                // has no regular end.
                if (m_released)
                    return false;
                std::this_thread::sleep_for(5ms);
                // offset is the number of bytes sent so far, so the header goes out once. Each
                // later call adds 22 bytes after 5 ms, at most about 4.4 kB a second.
                const std::string line = offset == 0 ? "#EXTM3U\n" : "#EXT-X-PAD:0000000000\n";
                return sink.write(line.data(), line.size());
            });
    });
    server.Get("/hostile/local.m3u8", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" +
                                 sentinel.toStdString() + "\n#EXT-X-ENDLIST\n",
                             "application/vnd.apple.mpegurl");
    });
}

} // namespace testing_support
