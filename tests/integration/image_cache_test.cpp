// The image cache against a real local server and a temporary profile, and cache cleaning.

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/image_cache.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/ad_service.h"
#include "services/cache_maintenance_service.h"
#include "services/endpoint_manager.h"
#include "services/index_page_cache.h"
#include "support/large_reply.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace quenna;
using testing_support::runTask;

namespace {

// Fills a plain picture and encodes it in memory, through a QBuffer that writes into the byte
// array. The same arguments are used both for the replies of the host and for measuring how large
// one reply is, so a test can set a disk limit in units of one picture.
std::string imageBytes(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// A picture host whose URL decides its answer: the number after /p/ becomes the HTTP status and
// the file extension picks the body. It counts requests per path, which is how the tests tell a
// fetch from an answer out of the cache. The server is declared last, so it is destroyed before
// the mutex and the map its handler uses.
class ImageHost {
public:
    ImageHost() {
        m_server.server().Get(R"(/p/(\d+)/(.+))",
                              [this](const httplib::Request& req, httplib::Response& res) {
                                  // The handler runs on a thread of the server while the test
                                  // reads the counts from its own, so the map needs the lock.
                                  std::lock_guard lock(m_mutex);
                                  ++m_hits[req.path];
                                  // The body does not depend on the status: /p/404/a.png still
                                  // carries a PNG that decodes. A failure for that URL must
                                  // therefore come from the status and not from the picture.
                                  res.status = std::stoi(req.matches[1].str());
                                  const std::string name = req.matches[2].str();
                                  if (name.ends_with(".png"))
                                      res.set_content(imageBytes(400, 600, "PNG"), "image/png");
                                  else if (name.ends_with(".jpg"))
                                      res.set_content(imageBytes(400, 600, "JPG"), "image/jpeg");
                                  else if (name.ends_with(".html"))
                                      res.set_content("<html><p>Moved</p></html>", "text/html");
                                  else
                                      res.set_content("not a picture", "text/plain");
                              });
        m_server.start();
    }
    QUrl url(int status, const QString& name) const {
        return m_server.url(QStringLiteral("/p/%1/").arg(status) + name);
    }
    int hits(const QUrl& url) {
        std::lock_guard lock(m_mutex);
        // Looking up a path that was never asked for inserts it with 0, so the result is then 0
        // and the method cannot be const.
        return m_hits[url.path().toStdString()];
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_hits;
    testing_support::LocalHttpServer m_server;
};

// Runs the task to its end and turns a thrown std::exception into its text. An empty result means
// that the load succeeded; the picture itself is dropped.
QString failureOf(QCoro::Task<QImage>&& task) {
    try {
        runTask(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so the hit counts and the profile start fresh. A
// cache made inside a test body is destroyed before these members, which it is built on.
class ImageCacheTest : public ::testing::Test {
protected:
    ImageHost host;
    testing_support::TempProfile profile;
    HttpClient http;
};

} // namespace

TEST_F(ImageCacheTest, DecodesAtTheRequestedSizeAndServesFromMemoryThenDisk) {
    ImageCache cache(http, profile.paths());
    const QUrl url = host.url(200, QStringLiteral("poster.jpg"));
    // The source is 400x600 and the larger of the two side ratios gives the scale. For 100x100
    // that is max(0.25, 0.17), hence 100x150; for a height of 90 alone it is 0.15, hence 60x90.
    // For 800x1600 it would be 2.67, which is held at 1.
    const struct {
        QSize requested;
        QSize decoded;
    } cases[] = {
        {QSize(100, 100), QSize(100, 150)}, // covers the box, keeps the aspect ratio
        {QSize(200, -1), QSize(200, 300)},  // one side follows the other
        {QSize(0, 90), QSize(60, 90)},       {QSize(), QSize(400, 600)}, // full size
        {QSize(800, 1600), QSize(400, 600)},                             // never enlarged
    };
    for (const auto& c : cases) {
        const QImage image = runTask(cache.load(url, c.requested));
        EXPECT_EQ(image.size(), c.decoded) << c.requested.width() << "x" << c.requested.height();
    }
    EXPECT_EQ(host.hits(url), 1); // fetched once, then decoded from the disk copy
    // Memory entries go by the requested size, not the decoded one: the empty request and 800x1600
    // both give 400x600 and still count as two.
    EXPECT_EQ(cache.memoryCount(), 5);
    EXPECT_TRUE(QFileInfo(cache.diskFileFor(url)).isFile());
    EXPECT_TRUE(cache.diskFileFor(url).startsWith(profile.paths().appDataDir()));

    // A new cache on the same profile finds the disk copy.
    ImageCache again(http, profile.paths());
    // The memory of this second cache starts empty, so an unchanged hit count can only be
    // explained by the file the first cache wrote.
    EXPECT_EQ(runTask(again.load(url, QSize(100, 100))).size(), QSize(100, 150));
    EXPECT_EQ(host.hits(url), 1);
}

TEST_F(ImageCacheTest, FailuresNameTheHttpStatus) {
    ImageCache cache(http, profile.paths());
    // The first three rows send a valid PNG with an error status, the fourth sends text with
    // status 200, and the last finds no listener on its port. Together they cover a refused
    // answer, an unusable body and no connection.
    const struct {
        QUrl url;
        const char* phrase;
    } cases[] = {
        {host.url(404, QStringLiteral("a.png")), "http 404"},
        {host.url(410, QStringLiteral("a.png")), "http 410"},
        {host.url(503, QStringLiteral("a.png")), "http 503"},
        {host.url(200, QStringLiteral("a.txt")), "could not be decoded"},
        {QUrl(QStringLiteral("http://127.0.0.1:%1/x.png").arg(testing_support::closedPort())),
         "connection refused"},
    };
    for (const auto& c : cases) {
        // Lower case on the failure side lets the phrases match however the message is
        // capitalised.
        const QString failure = failureOf(cache.load(c.url, QSize(64, 64))).toLower();
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.phrase))) << failure.toStdString();
    }
    EXPECT_EQ(cache.memoryCount(), 0);
    EXPECT_EQ(cache.diskUsage(), 0); // nothing that failed is kept
}

TEST_F(ImageCacheTest, CellsAskingAtOnceShareOneRequest) {
    // Held by pointer so that the cache can be destroyed halfway through the test, while a load is
    // still held.
    auto cache = std::make_unique<ImageCache>(http, profile.paths());
    const QUrl url = host.url(200, QStringLiteral("shared.png"));
    {
        // The cell that asked first is gone before the answer; the other still gets the picture.
        auto gone = cache->load(url, QSize(64, 64));
    }
    // The first task was destroyed at the end of its block, yet its request is still counted: one
    // hit in total means this load joined the request already made. A 64x64 box is covered at
    // scale 0.16, which gives 64x96.
    auto waiting = cache->load(url, QSize(64, 64));
    EXPECT_EQ(runTask(std::move(waiting)).size(), QSize(64, 96));
    EXPECT_EQ(host.hits(url), 1);

    // A fetch outlives the cache that started it.
    const QUrl other = host.url(200, QStringLiteral("other.png"));
    auto orphan = cache->load(other, QSize(64, 64));
    // The cache goes before runTask waits for the picture, so the rest of the load may not touch
    // the cache object.
    cache.reset();
    EXPECT_EQ(runTask(std::move(orphan)).size(), QSize(64, 96));
}

TEST_F(ImageCacheTest, OnlyFailuresForGoodAreRememberedUntilCleaning) {
    ImageCache cache(http, profile.paths());
    // The last column separates answers that will not change (404, 410, a body that is no picture)
    // from a server error that may pass. The page.html row has status 200, so it fails at
    // decoding.
    const struct {
        QUrl url;
        const char* phrase;
        bool remembered;
    } cases[] = {
        {host.url(404, QStringLiteral("gone.png")), "http 404", true},
        {host.url(410, QStringLiteral("gone.png")), "http 410", true},
        {host.url(200, QStringLiteral("page.html")), "could not be decoded", true},
        {host.url(500, QStringLiteral("busy.png")), "http 500", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        // Both loads are started before either is waited for. Waiting for the first one here would
        // let it finish, and the second would then test the memory of failures instead of the
        // shared request.
        auto first = cache.load(c.url, QSize(64, 64));
        auto second = cache.load(c.url, QSize(64, 64));
        const QString failure = failureOf(std::move(first));
        EXPECT_TRUE(failure.toLower().contains(QString::fromUtf8(c.phrase))) << failure.toStdString();
        EXPECT_EQ(failureOf(std::move(second)), failure);
        EXPECT_EQ(host.hits(c.url), 1); // two cells, one request

        // A task that is ready straight after the call finished without suspending, so it answered
        // from what the cache remembered. For the 500 row the task is still waiting, because a new
        // request is under way.
        auto later = cache.load(c.url, QSize(64, 64));
        EXPECT_EQ(later.isReady(), c.remembered); // a remembered failure needs no answer
        EXPECT_EQ(failureOf(std::move(later)), failure);
        // The first two loads cost one request together. The third adds one only where the failure
        // was not remembered, so the 500 row stands at 2 and the others at 1.
        const int asked = c.remembered ? 1 : 2;
        EXPECT_EQ(host.hits(c.url), asked);

        // Clearing memory also drops the remembered failures, so the next load asks the host again
        // in each row: the 404 goes from 1 hit to 2, the 500 from 2 to 3.
        cache.clearMemory();
        EXPECT_EQ(failureOf(cache.load(c.url, QSize(64, 64))), failure);
        EXPECT_EQ(host.hits(c.url), asked + 1);
    }
}

TEST_F(ImageCacheTest, DiskAndMemoryStayWithinTheirBoundsOldestFirst) {
    const qint64 oneFile = qint64(imageBytes(400, 600, "PNG").size());
    // The disk limit is three files and 10 spare bytes, so the fourth picture is the first that
    // does not fit.
    ImageCache cache(http, profile.paths(),
                     ImageCache::Limits{oneFile * 3 + 10, 2000 * 1024, std::chrono::seconds(10)});
    QList<QUrl> urls;
    for (int i = 0; i < 5; ++i) {
        // The names differ although the bytes are the same, because the cache files its copies by
        // URL.
        urls.append(host.url(200, QStringLiteral("%1.png").arg(i)));
        // Each load is finished before the next starts, so the pictures arrive in a known order
        // and the disk file exists when its time is changed below.
        runTask(cache.load(urls.last(), QSize(400, 600)));
        // Distinct modification times, so that "oldest" is well defined.
        QFile file(cache.diskFileFor(urls.last()));
        // Setting the time needs an open file, and opening it with WriteOnly alone would truncate
        // the cached picture. ReadWrite leaves its contents as they are.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The times run from 100 s ago for the first picture to 96 s ago for the last. They all
        // lie in the past, so a file that has just been written is newer than those already
        // stamped: picture 3 pushes out 0, and picture 4 pushes out 1.
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(i - 100), QFileDevice::FileModificationTime);
    }
    EXPECT_LE(cache.diskUsage(), oneFile * 3 + 10);
    EXPECT_FALSE(QFileInfo::exists(cache.diskFileFor(urls[0])));
    EXPECT_FALSE(QFileInfo::exists(cache.diskFileFor(urls[1])));
    EXPECT_TRUE(QFileInfo::exists(cache.diskFileFor(urls[4])));
    // 400x600 RGB32 is about 940 KiB: two fit in 2000 KiB, not five.
    EXPECT_EQ(cache.memoryCount(), 2);
}

TEST_F(ImageCacheTest, CacheCleaningEmptiesImagesAdsAndIndexPagesButKeepsPreferences) {
    PreferenceStore store(profile.paths().preferencesFile());
    Clock clock;
    UrlOpener opener([](const QUrl&) { return true; });
    EndpointManager endpoints(store, http, clock, {});
    // The source of the ad data is a coroutine that returns an empty object at once, since this
    // test commits its ad directly.
    AdService ads([]() -> QCoro::Task<Json> { co_return Json::object(); }, endpoints, http, store,
                  profile.paths(), clock, opener);
    AdItem item;
    item.mark = QStringLiteral("901");
    item.status = QStringLiteral("1");
    runTask(ads.commit(QStringLiteral("tok"), QStringLiteral("http://p/"), {item}));
    store.setString(QStringLiteral("streaming.ads.source_token.v1.s1"), QStringLiteral("tok"));
    store.setString(QStringLiteral("streaming.local.favorites.v2.s1"), QStringLiteral("[]"));
    IndexPageCache indexPages(profile.paths());
    VideoSummary title;
    title.id = QStringLiteral("1");
    title.name = QStringLiteral("片");
    runTask(indexPages.store(QStringLiteral("s1"), {title}));
    // Proves that the page was stored; without this the check after cleaning would also pass if
    // nothing had ever been written.
    ASSERT_TRUE(indexPages.load(QStringLiteral("s1")));

    ImageCache images(http, profile.paths());
    const QUrl url = host.url(200, QStringLiteral("c.png"));
    runTask(images.load(url, QSize(50, 50)));
    ASSERT_EQ(images.memoryCount(), 1);

    CacheMaintenanceService maintenance(images, indexPages);
    runTask(maintenance.clearNonCoreCaches(ads));
    EXPECT_EQ(images.memoryCount(), 0);
    EXPECT_EQ(images.diskUsage(), 0);
    EXPECT_TRUE(QDir(ads.rootPath()).isEmpty());
    EXPECT_FALSE(indexPages.load(QStringLiteral("s1")));
    // As many entries as the two strings set above, the ad token and the favourites list, so the
    // cleaning does not empty the preference store.
    EXPECT_EQ(store.entries().size(), 2u);
    // Nothing is served from memory or disk any more: the next load fetches again.
    runTask(images.load(url, QSize(50, 50)));
    // One request before the cleaning and one after it. The second load also puts a picture back
    // into memory, which the last part of the test relies on.
    EXPECT_EQ(host.hits(url), 2);

    // A disk part that cannot be emptied ends the cleaning with that failure, after the memory part.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the last check needs a read-only directory, and root empties one all the same; "
                        "run as an ordinary user to check that a failed disk cleaning is reported";
    ASSERT_EQ(images.memoryCount(), 1);
    // Deleting "inner" needs write permission on its parent "locked". With read and execute
    // permission alone the parent can be listed but not emptied, so the removal fails partway.
    QDir().mkpath(images.diskDirectory() + QStringLiteral("/locked/inner"));
    QFile::setPermissions(images.diskDirectory() + QStringLiteral("/locked"),
                          QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(runTask(maintenance.clearNonCoreCaches(ads)), StorageError);
    // Zero in spite of the exception shows the order of the cleaning: memory goes first, so a disk
    // failure does not leave old pictures in it.
    EXPECT_EQ(images.memoryCount(), 0);
    // Gives write permission back so that the directory can be deleted again.
    QFile::setPermissions(images.diskDirectory() + QStringLiteral("/locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {

// CRC-32 of PNG chunks (the zlib polynomial), so that a forged header reads as well formed.
quint32 pngCrc(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise be
        // sign-extended and disturb the upper 24 bits of the sum.
        crc ^= static_cast<unsigned char>(byte);
        // Works bit by bit from the lowest. Subtracting the low bit from 0 gives a mask of all
        // ones or all zeros, so the polynomial is mixed in only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// PNG stores its numbers with the highest byte first: 20000 is 0x4E20 and becomes 00 00 4E 20. The
// array has no terminating zero, so its size is passed along.
QByteArray bigEndian(quint32 value) {
    const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    return QByteArray(bytes, sizeof bytes);
}

// Builds length, type, data and checksum. The length counts the data alone, while the checksum
// covers the type as well; an empty chunk such as IEND has length 0 and still carries a checksum.
QByteArray pngChunk(const char* type, const QByteArray& data) {
    const QByteArray typed = QByteArray(type) + data;
    return bigEndian(quint32(data.size())) + typed + bigEndian(pngCrc(typed));
}

// A well-formed PNG of 20 000 × 20 000 grey pixels whose first rows are a megabyte of deflated
// zeros: decoded, it would take 1.6 GB.
std::string pictureBomb() {
    const int side = 20000;
    QByteArray header = bigEndian(side) + bigEndian(side);
    // Bit depth 8 and colour type 0 (grey), then the compression, filter and interlace methods,
    // each 0.
    header.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    // Each row is one filter byte and 20000 pixels, so 1000 of the 20000 rows make 20 001 000 zero
    // bytes, which deflate to very little.
    const QByteArray rows(qsizetype(side + 1) * 1000, '\0');
    const QByteArray deflated = qCompress(rows, 9).mid(4); // qCompress puts the length first
    return (QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", deflated) +
            pngChunk("IEND", {}))
        .toStdString();
}

// A host that answers pictures the way a broken or hostile one does.
class HostileImageHost {
public:
    // The bodies are built once and copied into the handlers, which run on several threads. The
    // stop flag is the one thing they share that changes, and it is atomic.
    HostileImageHost() {
        auto& server = m_server.server();
        const std::string png = imageBytes(400, 600, "PNG");
        const std::string jpeg = imageBytes(400, 600, "JPG");
        const std::string bomb = pictureBomb();
        server.Get("/bomb.png", [bomb](const httplib::Request&, httplib::Response& res) {
            res.set_content(bomb, "image/png");
        });
        // Half of the file keeps the header with the picture's size, so the failure shows up only
        // while the pixels are read.
        server.Get("/truncated.png", [png](const httplib::Request&, httplib::Response& res) {
            res.set_content(png.substr(0, png.size() / 2), "image/png");
        });
        server.Get("/headless.jpg", [jpeg](const httplib::Request&, httplib::Response& res) {
            res.set_content(jpeg.substr(0, 300), "image/jpeg");
        });
        // Opens with the marker bytes of a JPEG and goes on with filler, so a look at the first
        // bytes takes it for a picture and decoding has to refuse it.
        server.Get("/garbage.jpg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string("\xff\xd8\xff\xe0") + std::string(4000, '\x5a'), "image/jpeg");
        });
        server.Get("/page.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!doctype html><html><body>登录后查看</body></html>", "text/html");
        });
        server.Get("/vector.svg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20000">)"
                            R"(<rect width="100%" height="100%"/></svg>)",
                            "image/svg+xml");
        });
        // One byte a second for as long as the client listens.
        server.Get(R"(/slow/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
            // The provider is called again and again until it returns false or the client is gone.
            // Each call waits 200 ms and sends one byte, so the connection is never idle for long
            // and the reply never ends by itself.
            res.set_chunked_content_provider("image/png", [this](size_t, httplib::DataSink& sink) {
                if (m_stopping)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return sink.write("\x89", 1);
            });
        });
        // Odd numbers answer 500 and even ones 404, so the numbers 0 to 99 give fifty failures of
        // each kind.
        server.Get(R"(/storm/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1].str()) % 2 ? 500 : 404;
        });
        server.Get(R"(/ok/(\d+))", [png](const httplib::Request&, httplib::Response& res) {
            res.set_content(png, "image/png");
        });
        // A trickling reply occupies its worker thread for as long as it lasts. With 16 threads,
        // four of them leave twelve for the ordinary pictures. The server takes ownership of the
        // pool.
        server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        m_server.start();
    }
    // The flag is set before the members are destroyed, and the server, declared last, goes first.
    // A provider that is still running can therefore read the flag and end its reply.
    ~HostileImageHost() { m_stopping = true; }
    QUrl url(const QString& path) const { return m_server.url(path); }

private:
    std::atomic<bool> m_stopping = false;
    testing_support::LocalHttpServer m_server;
};

} // namespace

TEST_F(ImageCacheTest, HostilePicturesFailWithinBoundedMemoryAndKeepNothing) {
    HostileImageHost hostile;
    // One MiB each for disk and memory, and 2 s for a request. The slow reply sends a byte every
    // 200 ms, so its timeout has to limit the whole transfer and not the pause between bytes.
    ImageCache cache(http, profile.paths(), ImageCache::Limits{1 << 20, 1 << 20, std::chrono::seconds(2)});
    const struct {
        const char* path;
        const char* phrase;
    } cases[] = {
        {"/bomb.png", "could not be decoded"},
        {"/truncated.png", "could not be decoded"},
        {"/headless.jpg", "could not be decoded"},
        {"/garbage.jpg", "could not be decoded"},
        {"/page.png", "could not be decoded"},
        {"/vector.svg", "could not be decoded"},
        {"/slow/1", "timeout"},
    };
    // The peak does not fall when memory is freed, so the growth is measured against this value.
    // It is printed for the reader and not checked.
    const long peakBefore = testing_support::peakResidentMiB();
    for (const auto& c : cases) {
        const QString failure =
            failureOf(cache.load(hostile.url(QString::fromUtf8(c.path)), QSize(200, 300)));
        EXPECT_TRUE(failure.toLower().contains(QString::fromUtf8(c.phrase)))
            << c.path << ": " << failure.toStdString();
    }
    std::printf("peak resident memory grew by %ld MiB over the hostile pictures\n",
                testing_support::peakResidentMiB() - peakBefore);
    // A storm of failures: every poster fails, nothing is kept.
    for (int n = 0; n < 100; ++n)
        EXPECT_FALSE(
            failureOf(cache.load(hostile.url(QStringLiteral("/storm/%1").arg(n)), QSize(64, 64))).isEmpty());
    EXPECT_EQ(cache.memoryCount(), 0);
    EXPECT_EQ(cache.diskUsage(), 0);
}

TEST_F(ImageCacheTest, SlowPostersDoNotHoldBackTheOthers) {
    HostileImageHost hostile;
    // The limits are wide enough to stay out of the way: forty pictures of 64x96 take about 1 MB,
    // and 60 s keeps the slow loads from timing out during the test.
    ImageCache cache(http, profile.paths(), ImageCache::Limits{64 << 20, 64 << 20, std::chrono::seconds(60)});
    // Four posters that trickle, asked first, and forty ordinary ones: the ordinary ones all
    // arrive over the connections the slow ones leave free, while the slow ones still trickle.
    std::vector<QCoro::Task<QImage>> slow;
    for (int n = 0; n < 4; ++n)
        slow.push_back(cache.load(hostile.url(QStringLiteral("/slow/%1").arg(n)), QSize(64, 64)));
    std::vector<QCoro::Task<QImage>> ordinary;
    // The tasks run as soon as they are created, so the forty requests compete with the slow ones
    // before the first is waited for.
    for (int n = 0; n < 40; ++n)
        ordinary.push_back(cache.load(hostile.url(QStringLiteral("/ok/%1").arg(n)), QSize(64, 96)));
    for (auto& task : ordinary)
        EXPECT_EQ(runTask(std::move(task)).size(), QSize(64, 96));
    // Still unfinished, which shows that the ordinary pictures did not wait for the slow ones to
    // end.
    for (const auto& task : slow)
        EXPECT_FALSE(task.isReady());
}
