// HLS preparation against media made by ffmpeg: an embed address that redirects to a master
// playlist whose first variant carries inserted ad segments from another host. The prepared local
// playlist must decode (keys and init sections really load) to exactly the content, without ads.

#include "platform/clock.h"
#include "services/hls_prepare_service.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

// Builds small test streams once per suite, splices ads into the content playlists, serves them
// from two loopback hosts and checks what the preparation service makes of them. makeStream writes
// a content and an ad directory for each kind under the shared temporary directory, and the test
// mounts those directories on the servers. For each kind, withAds derives the upstream playlist,
// which must be on disk before the preparation asks for it. The prepared file is then checked as
// text and decoded, and its frame count is compared with that of the untouched content playlist.
constexpr int kFps = 10;

// The outcome of one decode. ok reflects only how ffmpeg ended; errors can hold text even when ok
// is true, because ffmpeg may log a problem and still exit with 0.
struct Decoded {
    bool ok = false;
    QString errors;
    int frames = 0;
};

// Runs ffmpeg to its end and returns an empty string on success, otherwise a description of the
// failure. When ffmpeg could not be started or exceeds two minutes, the out parameters are left
// untouched.
QString run(const QStringList& args, QString* errors = nullptr, QString* output = nullptr) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), args);
    if (!process.waitForFinished(120000))
        return QStringLiteral("ffmpeg did not finish");
    // Reading drains the buffer, so when the caller passes errors the failure text below ends
    // after its prefix and the details are in *errors alone.
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? QString()
               : QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(process.readAllStandardError());
}

// Decodes a playlist completely and counts the frames.
Decoded decode(const QString& playlist) {
    Decoded result;
    QString output;
    // The prepared playlist is a local file that names http segments and possibly an AES key, and
    // ffmpeg refuses such a mix of protocols unless they are whitelisted. The whitelist is an
    // input option and has to precede -i. The null muxer discards the pictures, while -progress
    // writes its counters to standard output, apart from the errors.
    const QString failure = run({QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-nostats"), QStringLiteral("-protocol_whitelist"),
                                 QStringLiteral("file,http,tcp,crypto"), QStringLiteral("-i"), playlist,
                                 QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-progress"),
                                 QStringLiteral("pipe:1"), QStringLiteral("-")},
                                &result.errors, &output);
    result.ok = failure.isEmpty();
    if (!result.ok)
        result.errors += failure;
    // Progress arrives as repeated blocks with a running total, so the last match wins: frame=35
    // followed by frame=80 gives 80. The drop_frames= and dup_frames= counters do not match,
    // because an s stands before their equals sign. Without any match the count stays 0.
    const auto frames = QRegularExpression(QStringLiteral("frame=(\\d+)")).globalMatch(output);
    for (auto it = frames; it.hasNext();)
        result.frames = it.next().captured(1).toInt();
    return result;
}

// One kind of stream: how ffmpeg segments it and which tags lead back into the content after an ad.
struct Kind {
    const char* name;
    QStringList extra; // extra ffmpeg output options
    // Applies to the content only; the ads of this kind are made unencrypted, so the spliced
    // playlist has to switch the key off and on again.
    bool encrypted;
    // Selects .m4s segments with a separate init.mp4, without which the segments cannot be
    // decoded.
    bool fmp4;
};

const Kind kKinds[] = {
    {"ts", {}, false, false},
    {"aes", {}, true, false},
    {"fmp4", {QStringLiteral("-hls_segment_type"), QStringLiteral("fmp4")}, false, true},
};

} // namespace

// Keeps the generated media for the whole suite, since encoding is the slow part. The directory
// and its files go when the suite ends.
class HlsMediaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_FAIL() << "ffmpeg is needed to make the test media";
        media = new QTemporaryDir;
        for (const Kind& kind : kKinds) {
            const QString name = QString::fromLatin1(kind.name);
            // 8 s of content, 4 segments; 4 s of ads, 2 segments, from another picture.
            makeStream(QStringLiteral("testsrc=size=96x64:rate=%1:duration=8").arg(kFps),
                       name + QStringLiteral("/content"), kind, kind.encrypted);
            makeStream(QStringLiteral("testsrc2=size=96x64:rate=%1:duration=4").arg(kFps),
                       name + QStringLiteral("/ads"), kind, false);
        }
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    // Encodes one lavfi source into segments plus source.m3u8 under the given directory. A
    // keyframe is forced every 2 * kFps = 20 frames, which is 2 s at 10 fps, and scene-cut
    // keyframes are disabled. Segments can only be cut at keyframes, so this makes -hls_time 2
    // exact: 8 s gives four segments and 4 s gives two.
    static void makeStream(const QString& source, const QString& relative, const Kind& kind, bool encrypted) {
        const QString dir = media->filePath(relative);
        ASSERT_TRUE(QDir().mkpath(dir));
        QStringList args{QStringLiteral("-nostdin"),
                         QStringLiteral("-v"),
                         QStringLiteral("error"),
                         QStringLiteral("-f"),
                         QStringLiteral("lavfi"),
                         QStringLiteral("-i"),
                         source,
                         QStringLiteral("-c:v"),
                         QStringLiteral("libx264"),
                         QStringLiteral("-preset"),
                         QStringLiteral("ultrafast"),
                         QStringLiteral("-pix_fmt"),
                         QStringLiteral("yuv420p"),
                         QStringLiteral("-g"),
                         QString::number(2 * kFps),
                         QStringLiteral("-keyint_min"),
                         QString::number(2 * kFps),
                         QStringLiteral("-sc_threshold"),
                         QStringLiteral("0"),
                         QStringLiteral("-f"),
                         QStringLiteral("hls"),
                         QStringLiteral("-hls_time"),
                         QStringLiteral("2"),
                         QStringLiteral("-hls_list_size"),
                         QStringLiteral("0"),
                         QStringLiteral("-hls_playlist_type"),
                         QStringLiteral("vod")};
        args += kind.extra;
        if (kind.fmp4)
            args << QStringLiteral("-hls_fmp4_init_filename") << QStringLiteral("init.mp4");
        args << QStringLiteral("-hls_segment_filename")
             << dir + (kind.fmp4 ? QStringLiteral("/seg%d.m4s") : QStringLiteral("/seg%d.ts"));
        if (encrypted) {
            // A relative key address and an explicit IV, as ad-inserting servers write them.
            QFile key(dir + QStringLiteral("/key.bin"));
            ASSERT_TRUE(key.open(QIODevice::WriteOnly));
            key.write(QByteArray::fromHex("00112233445566778899aabbccddeeff"));
            key.close();
            QFile info(dir + QStringLiteral("/key.info"));
            ASSERT_TRUE(info.open(QIODevice::WriteOnly));
            // The key info file has three lines: the key address to write into the playlist, the
            // path ffmpeg reads the key from, and the IV. The relative address resolves against
            // the playlist's own address once served.
            info.write(QStringLiteral("key.bin\n%1\n0123456789abcdef0123456789abcdef\n")
                           .arg(key.fileName())
                           .toUtf8());
            // Closing flushes the file, which ffmpeg opens by name in its own process.
            info.close();
            args << QStringLiteral("-hls_key_info_file") << info.fileName();
        }
        // The output path comes last because ffmpeg applies output options to the file that
        // follows them.
        args << dir + QStringLiteral("/source.m3u8");
        const QString failure = run(args);
        ASSERT_TRUE(failure.isEmpty()) << qPrintable(failure);
    }

    // A file that cannot be opened gives an empty list; withAds then yields too few ad addresses
    // and the count check in the test stops there.
    static QStringList readLines(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The content playlist with the ad run inserted after its second segment: the ads live on
    // another host under another directory, led in and out by discontinuities and tag changes.
    static QString withAds(const Kind& kind, const QString& adBase) {
        const QString name = QString::fromLatin1(kind.name);
        const QStringList content = readLines(media->filePath(name + QStringLiteral("/content/source.m3u8")));
        QStringList adLines;
        adLines << QStringLiteral("#EXT-X-DISCONTINUITY");
        // A key stays in force until the next key tag, so without this line a player would try to
        // decrypt the plain ad segments.
        if (kind.encrypted)
            adLines << QStringLiteral("#EXT-X-KEY:METHOD=NONE");
        if (kind.fmp4)
            adLines << QStringLiteral("#EXT-X-MAP:URI=\"%1/init.mp4\"").arg(adBase);
        // Only durations and segment names are taken from the ad playlist. Its header, its end tag
        // and its own relative map are dropped, as they would be wrong in the middle of another
        // playlist.
        for (const QString& line : readLines(media->filePath(name + QStringLiteral("/ads/source.m3u8"))))
            if (line.startsWith(u"#EXTINF:"))
                adLines << line;
            else if (!line.startsWith(u'#'))
                adLines << adBase + u'/' + line;
        adLines << QStringLiteral("#EXT-X-DISCONTINUITY");
        // Repeats the content's key or map after the ads, because the tags of the ad run would
        // otherwise still apply to the third content segment.
        for (const QString& line : content)
            if (line.startsWith(u"#EXT-X-KEY:") || line.startsWith(u"#EXT-X-MAP:"))
                adLines << line;
        QStringList out;
        int segments = 0;
        for (const QString& line : content) {
            // The counter holds the segments already begun, so it is 2 exactly when the third
            // #EXTINF arrives. It rises to 3 right after, so the ads go in once.
            if (line.startsWith(u"#EXTINF:") && segments == 2)
                out += adLines;
            if (line.startsWith(u"#EXTINF:"))
                ++segments;
            out << line;
        }
        return out.join(u'\n') + u'\n';
    }

    static QTemporaryDir* media;
};

QTemporaryDir* HlsMediaTest::media = nullptr;

TEST_F(HlsMediaTest, PreparedPlaylistsDecodeToTheContentWithoutAds) {
    LocalHttpServer origin;           // 127.0.0.1: the embedding service and the content
    LocalHttpServer ads("127.0.0.2"); // the ad host
    // Atomic because the handler runs on a server thread while the test reads it.
    std::atomic<int> secondVariant = 0;
    ads.start();
    for (const Kind& kind : kKinds) {
        const std::string name = kind.name;
        origin.server().set_mount_point(
            "/stream/" + name + "/low",
            media->filePath(QString::fromLatin1(kind.name) + QStringLiteral("/content")).toStdString());
        ads.server().set_mount_point(
            "/adserve/" + name,
            media->filePath(QString::fromLatin1(kind.name) + QStringLiteral("/ads")).toStdString());
        origin.server().Get("/v/embed/" + name + ".m3u8",
                            [name](const httplib::Request&, httplib::Response& response) {
                                // The playlist's relative addresses must be resolved against the
                                // redirect target under /stream/, not against the /v/embed/
                                // address that was asked for. The name is captured by value since
                                // the handler outlives this loop iteration.
                                response.status = 302;
                                response.set_header("Location", "/stream/" + name + "/master.m3u8");
                            });
        origin.server().Get(
            "/stream/" + name + "/master.m3u8", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=96x64\nlow/index.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=192x128\nhigh/index.m3u8\n",
                    "application/vnd.apple.mpegurl");
            });
        // Counts requests for the variant with the higher bandwidth, which the preparation should
        // leave alone.
        origin.server().Get("/stream/" + name + "/high/index.m3u8",
                            [&secondVariant](const httplib::Request&, httplib::Response& response) {
                                ++secondVariant;
                                response.status = 404;
                            });
    }
    origin.start();

    testing_support::TempProfile profile;
    Clock clock;
    HlsPrepareService service(profile.paths(), clock);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const QString name = QString::fromLatin1(kind.name);
        const QString adBase = ads.base() + QStringLiteral("/adserve/") + name;
        // Served as low/index.m3u8 through the mount above. source.m3u8 stays beside it without
        // ads and serves as the reference.
        QFile upstream(media->filePath(name + QStringLiteral("/content/index.m3u8")));
        ASSERT_TRUE(upstream.open(QIODevice::WriteOnly));
        const QString upstreamText = withAds(kind, adBase);
        // Proves the splice itself worked before the service is judged: two ad segments, plus the
        // init section for fmp4.
        ASSERT_EQ(upstreamText.count(adBase), 2 + (kind.fmp4 ? 1 : 0)) << qPrintable(upstreamText);
        upstream.write(upstreamText.toUtf8());
        upstream.close();

        const HlsPreparedMedia prepared = runTask(
            service.prepare(origin.base() + QStringLiteral("/v/embed/") + name + QStringLiteral(".m3u8")));
        ASSERT_TRUE(prepared.isLocal) << qPrintable(prepared.url);
        // The status reported is that of the embed address itself, not the 200 that ends the
        // redirect.
        EXPECT_EQ(prepared.probeStatus, 302);
        const QString path = QUrl(prepared.url).toLocalFile();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());

        // The shape: no blank line, no discontinuity at either end or twice in a row, no ad left.
        const QStringList lines = text.split(u'\n');
        EXPECT_FALSE(text.contains(QStringLiteral("127.0.0.2"))) << qPrintable(text);
        EXPECT_NE(lines.first(), QStringLiteral("#EXT-X-DISCONTINUITY"));
        EXPECT_NE(lines.last(), QStringLiteral("#EXT-X-DISCONTINUITY"));
        // The split keeps empty parts, so even a newline at the end of the file would count as a
        // blank line here.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_FALSE(lines[i].trimmed().isEmpty()) << "blank line " << i;
            if (i > 0) {
                EXPECT_FALSE(lines[i] == lines[i - 1] && lines[i] == u"#EXT-X-DISCONTINUITY");
            }
        }
        // The prepared playlist lies on the local disk, where key.bin or init.mp4 would resolve to
        // nothing, so both must have become absolute. For ts neither may appear.
        const QString low = origin.base() + QStringLiteral("/stream/") + name + QStringLiteral("/low/");
        const QString key = QStringLiteral("URI=\"") + low + QStringLiteral("key.bin\"");
        const QString map = QStringLiteral("#EXT-X-MAP:URI=\"") + low + QStringLiteral("init.mp4\"");
        EXPECT_EQ(text.contains(key), kind.encrypted) << qPrintable(text);
        EXPECT_EQ(text.contains(map), kind.fmp4) << qPrintable(text);

        const Decoded original = decode(low + QStringLiteral("source.m3u8"));
        const Decoded decoded = decode(path);
        EXPECT_TRUE(decoded.ok) << qPrintable(decoded.errors);
        // Checked apart from ok, since a segment or key that fails to load may only be logged.
        EXPECT_EQ(decoded.errors, QString());
        // Guards the reference: 8 s at 10 fps is 80 frames, while a playlist still holding the ads
        // would give 120. Without this check two equally broken decodes could match.
        EXPECT_EQ(original.frames, 8 * kFps) << qPrintable(original.errors);
        EXPECT_EQ(decoded.frames, original.frames); // 8 s: the content, not the 12 s with the ads
    }
    // Covers all three kinds, as the handlers share one counter.
    EXPECT_EQ(secondVariant.load(), 0);
}
