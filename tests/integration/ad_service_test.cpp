// The ad pack store, ad selection and click tracking against a real local server (directory, node,
// packs, images, tracking endpoint), a real endpoint manager and real files in a temporary profile.

#include "core/errors.h"
#include "core/json_text.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/package_info.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/ad_readers.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

using namespace quenna;
using testing_support::runTask;

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

// Encodes a real PNG in memory, so sizes and contents of cached files can be compared with what
// was served. The std::string may hold zero bytes; its length, not a terminator, marks the end.
std::string pngBytes(int width, int height, Qt::GlobalColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// What the image host answers for one name. The tests fill it by position, as in {302,
// "text/plain", "", false, secretUrl}, so reordering the fields changes the meaning of those
// lists, in part without a compile error.
struct ImageAnswer {
    int status = 200;
    std::string contentType = "image/png";
    std::string body;
    bool chunked = false;      // sent without a declared length
    std::string location = {}; // set: answered as a redirect to it
};

// One click report as it arrived. The target keeps the raw query, which shows parameter order and
// encoding; params holds the same values decoded and looked up by name, where the order of arrival
// is lost.
struct TrackRequest {
    std::string target;
    std::string requestedWith;
    httplib::Params params;
};

// One server plays the directory, the node (probe and runtime configuration), the pack host, the
// image host and the tracking endpoint; it counts what it is asked for.
class AdHost {
public:
    // Registers the routes and starts the server last. The handlers run on the server's own
    // threads while the test thread changes packs and images, so each handler that touches that
    // shared state takes m_mutex first.
    AdHost() {
        auto& s = m_server.server();
        // Closes a connection after one request, so an idle connection does not hold one of the
        // server's threads between requests.
        s.set_keep_alive_max_count(1);
        s.Get("/api_list/", [this](const httplib::Request&, httplib::Response& res) {
            // The directory lists a single source, s1, whose address leads back to this server.
            // That is why SetUp() can expect s1 to be selected and why the tests look for the
            // remembered token under a key ending in ".s1".
            const Json source{{"id", "s1"}, {"name", "One"}, {"url", toStd(nodeUrl())}};
            const Json reply{
                {"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", Json::array({source})}};
            res.set_content(reply.dump(), "application/json");
        });
        s.Get("/node/api/provide/", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // Every request here gets this envelope, and ac=config adds the data object to it. The
            // services made by makeAds() take their advertising settings from the function passed
            // there, not from this reply.
            Json reply{{"code", 1}, {"api_version", 1}, {"source", "s1"}};
            if (req.get_param_value("ac") == "config")
                reply["data"] = m_config;
            res.set_content(reply.dump(), "application/json");
        });
        s.Get(R"(/packs/.+)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // Counted before the redirect is decided, so a pack request that is sent elsewhere
            // still counts as one hit.
            ++m_hits[req.path];
            if (!m_packLocation.empty()) {
                res.status = 302;
                res.set_header("Location", m_packLocation);
                return;
            }
            res.set_content(m_pack, "application/javascript; charset=utf-8");
        });
        s.Get(R"(/img/.+)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // The path leaves out the query, so shared.png?v=0 and shared.png?v=4 find the same
            // image and add to the same counter. The ten-thousand-ad case relies on this when it
            // expects five hits.
            ++m_hits[req.path];
            const auto found = m_images.find(req.path);
            if (found == m_images.end()) {
                res.status = 404;
                return;
            }
            const ImageAnswer answer = found->second;
            res.status = answer.status;
            if (!answer.location.empty())
                res.set_header("Location", answer.location);
            if (answer.chunked) {
                // The provider is called after this handler has returned and both the lock and the
                // local answer are gone, so it keeps its own copy of the body alive through the
                // shared pointer.
                const auto body = std::make_shared<std::string>(answer.body);
                // The offset is what has been sent so far, and a call writes at most 1 MiB. A body
                // of 2.5 MiB goes out as 1, 1 and 0.5 MiB, and the call after that, with the
                // offset at the end, closes the stream. An empty body ends on the first call.
                res.set_content_provider(answer.contentType, [body](size_t offset, httplib::DataSink& sink) {
                    if (offset < body->size())
                        sink.write(body->data() + offset, std::min<size_t>(body->size() - offset, 1 << 20));
                    else
                        sink.done();
                    return true;
                });
            } else {
                res.body = answer.body;
                res.set_header("Content-Type", answer.contentType); // empty: no content type at all
            }
        });
        s.Get("/streaming/trackclick/", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            // The report is stored before the 204 goes out, so once the client has its answer,
            // tracks() already includes it.
            m_tracks.push_back({req.target, req.get_header_value("X-Requested-With"), req.params});
            res.status = 204;
        });
        m_server.start();
    }

    QString base() const { return m_server.base(); }
    QString nodeUrl() const { return base() + QStringLiteral("/node/api/provide/"); }
    QString directoryUrl() const { return base() + QStringLiteral("/api_list/"); }
    QString imageUrl(const QString& name) const { return base() + QStringLiteral("/img/") + name; }
    QString packUrl(const QString& name = QStringLiteral("p.js")) const {
        return base() + QStringLiteral("/packs/") + name;
    }

    void setPack(const std::string& text) {
        std::lock_guard lock(m_mutex);
        m_pack = text;
    }
    // Puts the list behind the packJson assignment that the reader looks for; a list under another
    // name is not taken as a pack, as PackTextsWithoutAListCommitNothing shows.
    void setPackItems(const Json& items) { setPack("window.packJson = " + items.dump() + ";\n"); }
    // Set: the pack address answers with a redirect there instead of the pack.
    void setPackLocation(const std::string& location) {
        std::lock_guard lock(m_mutex);
        m_packLocation = location;
    }
    // Replaces an earlier answer for the same name. The tests use this to change what an address
    // serves between two refreshes.
    void setImage(const QString& name, ImageAnswer answer) {
        std::lock_guard lock(m_mutex);
        m_images["/img/" + name.toStdString()] = std::move(answer);
    }
    void setConfig(const Json& config) {
        std::lock_guard lock(m_mutex);
        m_config = config;
    }
    int hits(const std::string& path) {
        std::lock_guard lock(m_mutex);
        // Indexing adds a zero entry for a path that was not asked for, so the caller gets 0
        // without a special case. This is also why the method is not const.
        return m_hits[path];
    }
    std::vector<TrackRequest> tracks() {
        std::lock_guard lock(m_mutex);
        // Returns a copy made under the lock, so the test can go through it while a server thread
        // appends another report.
        return m_tracks;
    }

private:
    // Guards the pack, the images, the counters, the reports and the configuration, which the test
    // thread and the server threads share.
    std::mutex m_mutex;
    std::string m_pack;
    std::string m_packLocation;
    std::map<std::string, ImageAnswer> m_images;
    std::map<std::string, int> m_hits;
    std::vector<TrackRequest> m_tracks;
    Json m_config = Json::object();
    testing_support::LocalHttpServer m_server; // last: stopped first
};

Json ad(const std::string& mark, const std::string& pic, const std::string& status = "1",
        const std::string& title = "t") {
    return Json{{"mark", mark},
                {"number", "n-" + mark},
                {"pic", pic},
                {"pic_height", 90},
                {"pic_width", 300},
                {"status", status},
                {"title", title},
                {"type", pic.empty() ? "text" : "image"},
                {"url", "https://shop.example/" + mark}};
}

// A file that is missing or does not parse gives a null value instead of an exception, so a later
// comparison of its "items" fails as an ordinary expectation.
Json readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    return parseJson(file.readAll()).value_or(Json());
}

QStringList marksOf(const QList<AdItem>& items) {
    QStringList marks;
    for (const AdItem& item : items)
        marks.append(item.mark);
    return marks;
}

// pick() shuffles, so a test that cares about which ads come back and not about their order sorts
// both sides with this. It works on its own copy of the list.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

class AdServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Real time: image ages are judged against the files' modification times.
        clock.setNowMs(QDateTime::currentMSecsSinceEpoch());
        // The source has to be chosen before an AdService is used, since the token is remembered
        // per source id.
        runTask(endpoints.initialize());
        ASSERT_EQ(endpoints.selectedSourceId(), QStringLiteral("s1"));
        config = Json{{"ads_token", "tok"}, {"ads_url", toStd(host.packUrl())}};
    }

    // Each call stands for a new start of the program: the service begins with empty memory, but
    // preferences, files, clock and endpoint manager are the fixture's and carry over. The
    // configuration function reads config at call time, so a test can change it between two
    // refreshes of one service.
    std::unique_ptr<AdService> makeAds(AdService::RandomIndex random = {}) {
        return std::make_unique<AdService>(
            [this]() -> QCoro::Task<Json> {
                ++configCalls;
                if (configDelay.count() > 0)
                    co_await QCoro::sleepFor(configDelay);
                co_return Json(config); // a copy: co_return of a member lvalue would move from it
            },
            endpoints, http, store, profile.paths(), clock, opener, std::move(random));
    }
    // initialize() and the refresh it starts, to the end.
    void initialize(AdService& ads) {
        // The spy has to exist before initialize() runs, or a refresh that ends early would go
        // unnoticed. wait() reacts to new signals alone, so it is called just when the refresh is
        // still going; after the end it would sit out its 20 seconds and fail.
        QSignalSpy finished(&ads, &AdService::refreshFinished);
        runTask(ads.initialize());
        if (ads.isRefreshing()) {
            ASSERT_TRUE(finished.wait(20000));
        }
    }
    QString tokenDir(const QString& name = QStringLiteral("tok")) {
        return profile.paths().appDataDir() + QStringLiteral("/ads/") + name;
    }
    // The expected name of a cached picture: the hash of its address plus an extension. The mark
    // plays no part in it, so a changed address leads to another file even when the mark stays the
    // same.
    QString imagePath(const QString& pic, const QString& extension) {
        return tokenDir() + QStringLiteral("/images/") + ad_readers::stableHash(pic) + extension;
    }
    // A pack of one enabled image ad per name, all with PNG images.
    void packWithImages(const QStringList& marks) {
        Json items = Json::array();
        for (const QString& mark : marks) {
            host.setImage(mark + QStringLiteral(".png"), {200, "image/png", pngBytes(30, 10, Qt::red)});
            items.push_back(ad(mark.toStdString(), toStd(host.imageUrl(mark + QStringLiteral(".png")))));
        }
        host.setPackItems(items);
    }

    // The order of these members matters. The host must be running before endpoints asks for its
    // directory address, and the profile must exist before store opens its file. Destruction runs
    // the other way, so endpoints goes before the store, client and clock it was given.
    AdHost host;
    testing_support::TempProfile profile;
    PreferenceStore store{profile.paths().preferencesFile()};
    HttpClient http;
    Clock clock;
    QList<QUrl> opened;
    // Stands in for the browser: it notes the address and reports success, so a test can check
    // which addresses would have been opened without starting anything.
    UrlOpener opener{[this](const QUrl& url) {
        opened.append(url);
        return true;
    }};
    EndpointManager endpoints{store, http, clock, {host.directoryUrl()}};
    // What the configuration function returns. SetUp() names the token tok and the pack p.js; an
    // empty object names no pack, so a refresh has nothing to download.
    Json config;
    int configCalls = 0;
    // When above zero, the configuration takes this long to arrive, which opens a gap between the
    // start of a refresh and the start of its download.
    std::chrono::milliseconds configDelay{0};
};

} // namespace

TEST_F(AdServiceTest, CommitsThePackAndReloadsItAfterARestartWithinTheHour) {
    // The second picture has no extension in its address and a content type with a parameter. It
    // must still be stored as .jpg, so the type is read without what follows the semicolon.
    host.setImage(QStringLiteral("d101.png"), {200, "image/png", pngBytes(120, 16, Qt::blue)});
    host.setImage(QStringLiteral("c111"), {200, "image/jpeg; charset=binary", pngBytes(30, 40, Qt::green)});
    // Each entry tests one rule. "D101 " must come out trimmed and in lower case, d102 is disabled
    // by its status "0", the fourth has no mark, and 901 is a text ad without a picture. Three are
    // left in use, four on disk.
    host.setPackItems(Json::array({ad("D101 ", toStd(host.imageUrl(QStringLiteral("d101.png")))),
                                   ad("c111", toStd(host.imageUrl(QStringLiteral("c111")))),
                                   ad("d102", toStd(host.imageUrl(QStringLiteral("never.png"))), "0"),
                                   ad("", toStd(host.imageUrl(QStringLiteral("never.png")))),
                                   ad("901", "", "1", "文字广告")}));
    // The clock moves only when the test moves it, so the commit must carry exactly this time.
    const qint64 committedAt = clock.nowMs();
    {
        auto ads = makeAds();
        QSignalSpy changed(ads.get(), &AdService::adsChanged);
        initialize(*ads);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(marksOf(ads->items()), (QStringList{"d101", "c111", "901"}));
    }
    EXPECT_EQ(store.getString(QStringLiteral("streaming.ads.source_token.v1.s1")), QStringLiteral("tok"));
    const Json current = readJsonFile(tokenDir() + QStringLiteral("/current.json"));
    ASSERT_TRUE(current.is_object());
    // The keys are collected in file order, and the expected order is not alphabetical, so this
    // also pins the order in which they are written.
    std::vector<std::string> keys;
    for (const auto& [key, value] : current.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"token", "ads_url", "fetched_at_ms", "items"}));
    EXPECT_EQ(current["token"], "tok");
    EXPECT_EQ(current["ads_url"], toStd(host.packUrl()));
    EXPECT_EQ(current["fetched_at_ms"], committedAt);
    ASSERT_EQ(current["items"].size(), 4u); // the disabled ad is kept on disk; the markless one is not
    EXPECT_EQ(current["items"][2]["mark"], "d102");
    // No picture is fetched for a disabled ad, so its local path stays empty. The zero hits on
    // never.png further down confirm it.
    EXPECT_EQ(current["items"][2]["_local_pic"], "");
    const QString d101 = imagePath(host.imageUrl(QStringLiteral("d101.png")), QStringLiteral(".png"));
    const QString c111 = imagePath(host.imageUrl(QStringLiteral("c111")), QStringLiteral(".jpg"));
    EXPECT_EQ(current["items"][0]["_local_pic"], toStd(d101));
    EXPECT_EQ(current["items"][1]["_local_pic"], toStd(c111));
    EXPECT_TRUE(QFileInfo(d101).isFile());
    EXPECT_TRUE(QFileInfo(c111).isFile());
    // isEmpty() is also true for a directory that does not exist, so this holds whether the
    // staging directory is emptied or removed.
    EXPECT_TRUE(QDir(tokenDir() + QStringLiteral("/staging")).isEmpty());
    EXPECT_EQ(host.hits("/img/never.png"), 0);

    // 30 minutes later: the cached ads at once, no download.
    clock.advanceMs(30 * kMinuteMs);
    {
        auto ads = makeAds();
        // Reads the token kept for s1 and its committed list from disk. The ads are there before a
        // refresh has run, with the original download time.
        runTask(ads->loadRememberedToken());
        EXPECT_EQ(marksOf(ads->items()), (QStringList{"d101", "c111", "901"}));
        EXPECT_EQ(ads->fetchedAtMs(), committedAt);
        initialize(*ads);
        EXPECT_EQ(host.hits("/packs/p.js"), 1);
        EXPECT_TRUE(ads->pick(AdGroup::banner, 2, {}).size() == 1);
        // Excluded marks are compared without regard to case: "D101" leaves out d101, the one
        // banner in the list.
        EXPECT_TRUE(ads->pick(AdGroup::banner, 2, {QStringLiteral("D101")}).isEmpty());
    }
    // Two hours after the download: downloaded again; the images are reused.
    clock.advanceMs(90 * kMinuteMs);
    {
        auto ads = makeAds();
        initialize(*ads);
        // 30 plus 90 minutes make the list two hours old, past the one hour for which it is used
        // without asking. The pack counter goes from 1 to 2 while the picture, known by the same
        // mark and address, stays at 1.
        EXPECT_EQ(host.hits("/packs/p.js"), 2);
        EXPECT_EQ(host.hits("/img/d101.png"), 1);
        EXPECT_EQ(ads->fetchedAtMs(), clock.nowMs());
    }
}

TEST_F(AdServiceTest, ImagesAreReusedByMarkAndPicAndOldOnesCleanedAfterADay) {
    packWithImages({QStringLiteral("d101"), QStringLiteral("c112")});
    auto ads = makeAds();
    runTask(ads->refresh());
    ASSERT_EQ(ads->items().size(), 2);
    EXPECT_EQ(host.hits("/img/d101.png"), 1);

    // Same mark and pic: no download. A new pic for c112: downloaded; the old file stays for now.
    const QString oldC112 = ads->items()[1].localPic;
    // The mark stays c112 and only the address changes. That must be enough to fetch the new
    // picture, with the old one left on disk for the time being.
    host.setImage(QStringLiteral("c112-v2.png"), {200, "image/png", pngBytes(30, 10, Qt::yellow)});
    host.setPackItems(Json::array({ad("d101", toStd(host.imageUrl(QStringLiteral("d101.png")))),
                                   ad("c112", toStd(host.imageUrl(QStringLiteral("c112-v2.png"))))}));
    clock.advanceMs(2 * kHourMs);
    runTask(ads->refresh());
    EXPECT_EQ(host.hits("/img/d101.png"), 1);
    EXPECT_EQ(host.hits("/img/c112.png"), 1);
    EXPECT_EQ(host.hits("/img/c112-v2.png"), 1);
    EXPECT_NE(ads->items()[1].localPic, oldC112);
    runTask(ads->fileWorkDone());             // the cleaning the refresh started without waiting
    EXPECT_TRUE(QFileInfo(oldC112).isFile()); // unreferenced but younger than 24 hours

    // A day later the unreferenced file goes; the referenced ones stay even when old.
    clock.advanceMs(25 * kHourMs);
    runTask(ads->refresh());
    // The cleaning runs after refresh() has returned. Without this wait the next check could look
    // before the old file is deleted.
    runTask(ads->fileWorkDone());
    EXPECT_FALSE(QFileInfo::exists(oldC112));
    EXPECT_TRUE(ads->items()[0].hasLocalImage());
    EXPECT_TRUE(ads->items()[1].hasLocalImage());
    EXPECT_EQ(host.hits("/packs/p.js"), 3);
}

TEST_F(AdServiceTest, OneBadImageRejectsThePackAndThePreviousAdsStay) {
    packWithImages({QStringLiteral("d101")});
    auto ads = makeAds();
    runTask(ads->refresh());
    ASSERT_EQ(marksOf(ads->items()), QStringList{QStringLiteral("d101")});
    const QString committed =
        QString::fromUtf8(readJsonFile(tokenDir() + QStringLiteral("/current.json")).dump());

    // A body of exactly kMaxImageBytes must be accepted and one byte more refused, both with a
    // declared length and without one, where the excess shows only while reading.
    const std::string limit(AdService::kMaxImageBytes, 'x');
    // The extension follows the content type when there is one: exact.bin served as image/jpeg
    // becomes .jpg. Without a type it comes from the address, .gif for untyped.gif, and when that
    // has none either it is .img.
    const struct {
        const char* name;
        ImageAnswer answer;
        bool accepted;
        const char* extension;
    } cases[] = {
        {"missing.png", {404, "image/png", "gone"}, false, ""},
        {"page.png", {200, "text/html", "<html></html>"}, false, ""},
        {"empty.png", {200, "image/png", ""}, false, ""},
        {"big.jpg", {200, "image/jpeg", limit + "x"}, false, ""},
        {"big-chunked.jpg", {200, "image/jpeg", limit + "x", true}, false, ""},
        {"exact.bin", {200, "image/jpeg", limit}, true, ".jpg"},
        {"untyped.gif", {200, "", "GIF89a"}, true, ".gif"},
        {"untyped", {200, "", "bytes"}, true, ".img"},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        host.setImage(name, c.answer);
        // The first ad points to the good d101.png under the new mark c113, and only the second
        // uses the picture being tested. If a pack were taken over in part, c113 would show up in
        // the list.
        host.setPackItems(Json::array({ad("c113", toStd(host.imageUrl(QStringLiteral("d101.png")))),
                                       ad("d102", toStd(host.imageUrl(name)))}));
        // The list in use must be more than an hour old, or the refresh would not download and the
        // case would test nothing.
        clock.advanceMs(2 * kHourMs);
        runTask(ads->refresh());
        if (c.accepted) {
            EXPECT_EQ(marksOf(ads->items()), (QStringList{"c113", "d102"})) << c.name;
            EXPECT_EQ(ads->items()[1].localPic,
                      imagePath(host.imageUrl(name), QString::fromUtf8(c.extension)));
            // The size on disk must match the body, so a picture that was cut short would not
            // pass.
            EXPECT_EQ(QFileInfo(ads->items()[1].localPic).size(), qint64(c.answer.body.size()));
            // Back to the first list for the next case.
            packWithImages({QStringLiteral("d101")});
            clock.advanceMs(2 * kHourMs);
            runTask(ads->refresh());
            ASSERT_EQ(marksOf(ads->items()), QStringList{QStringLiteral("d101")});
        } else {
            EXPECT_EQ(marksOf(ads->items()), QStringList{QStringLiteral("d101")}) << c.name;
            EXPECT_EQ(
                QString::fromUtf8(readJsonFile(tokenDir() + QStringLiteral("/current.json"))["items"].dump()),
                QString::fromUtf8(parseJson(committed)->at("items").dump()))
                << c.name;
        }
    }
}

TEST_F(AdServiceTest, ConfigurationDecidesTokenPackAddressAndDirectory) {
    host.setPackItems(Json::array({ad("901", "")}));
    // An empty ads_url is replaced by the CDN address plus token and .js: "/packs//" and abc give
    // /packs/abc.js. The directory name comes from the trimmed token with characters such as slash
    // and space replaced, so " a/b c " gives a_b_c and "/" gives "_". For ".." the pack is
    // requested but nothing is stored.
    const struct {
        Json config;
        const char* requested; // pack path asked for, or empty for no download
        const char* directory; // token directory expected, or empty for none
    } cases[] = {
        {{{"ads_token", "abc"}, {"ads_url", ""}, {"ads_cdn_url", toStd(host.base() + "/packs//")}},
         "/packs/abc.js",
         "abc"},
        {{{"ads_token", " a/b c "}, {"ads_url", toStd(host.packUrl(QStringLiteral("q.js")))}},
         "/packs/q.js",
         "a_b_c"},
        {{{"ads_token", ""}, {"ads_url", toStd(host.packUrl(QStringLiteral("none.js")))}}, "", ""},
        {{{"ads_token", "x"}, {"ads_url", "ftp://host/p.js"}}, "", ""},
        {{{"ads_token", ".."}, {"ads_url", toStd(host.packUrl(QStringLiteral("dots.js")))}},
         "/packs/dots.js",
         ""},
        {{{"ads_token", "/"}, {"ads_url", toStd(host.packUrl(QStringLiteral("slash.js")))}},
         "/packs/slash.js",
         "_"},
    };
    for (const auto& c : cases) {
        // Each case starts without an ads directory, so whatever is found there afterwards was
        // created by this case.
        QDir(profile.paths().appDataDir() + QStringLiteral("/ads")).removeRecursively();
        config = c.config;
        auto ads = makeAds();
        runTask(ads->refresh());
        const std::string requested = c.requested;
        if (!requested.empty()) {
            EXPECT_EQ(host.hits(requested), 1) << requested;
        }
        // Hidden entries are listed too, so a directory whose name begins with a dot would not
        // escape the check.
        const QStringList dirs = QDir(profile.paths().appDataDir() + QStringLiteral("/ads"))
                                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        if (std::string(c.directory).empty()) {
            EXPECT_TRUE(dirs.isEmpty()) << dirs.join(u',').toStdString();
            EXPECT_TRUE(ads->items().isEmpty());
        } else {
            EXPECT_EQ(dirs, QStringList{QString::fromUtf8(c.directory)});
            EXPECT_TRUE(QFileInfo::exists(tokenDir(QString::fromUtf8(c.directory)) +
                                          QStringLiteral("/current.json")));
            EXPECT_EQ(marksOf(ads->items()), QStringList{QStringLiteral("901")});
        }
    }
    // Nothing was ever written next to the ads root.
    for (const QString& entry :
         QDir(profile.paths().appDataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        EXPECT_TRUE(entry == u"ads" || entry.startsWith(u"preferences.sqlite3")) << entry.toStdString();
}

// The texts are, in turn, a list under another name, an object instead of a list, a list that
// breaks off, a list without a single object, and a good list after a byte that is not valid
// UTF-8. A fresh service is used each time, so the empty list comes from this text alone.
TEST_F(AdServiceTest, PackTextsWithoutAListCommitNothing) {
    for (const char* text :
         {"var x = [1,2];", "packJson = {};", "packJson = [{\"mark\":", "packJson = [1, \"x\"]",
          "\xff packJson = [{\"mark\":\"901\",\"status\":\"1\"}]"}) {
        host.setPack(std::string(text));
        auto ads = makeAds();
        runTask(ads->refresh());
        EXPECT_TRUE(ads->items().isEmpty()) << text;
        EXPECT_FALSE(QFileInfo::exists(tokenDir() + QStringLiteral("/current.json"))) << text;
    }
}

// Whatever a hostile pack holds, the refresh either refuses the whole pack (the ads in use and the
// committed list stay as they were) or leaves the bad item out. No local file is ever read for a
// picture or a pack, and the browser only ever gets web addresses.
TEST_F(AdServiceTest, HostilePacksAreRefusedOrLoseTheirBadItems) {
    // Files of the user's that a pack must never get the client to copy or show.
    const std::string secretBytes = pngBytes(12, 12, Qt::magenta);
    const QString secret = profile.dir() + QStringLiteral("/secret.png");
    // This file holds a valid pack with the mark 949. If it were ever read, 949 would appear among
    // the ads, so a refusal cannot be put down to faulty contents.
    const QString secretPack = profile.dir() + QStringLiteral("/secret-pack.js");
    for (const auto& [path, bytes] :
         {std::pair{secret, secretBytes},
          std::pair{secretPack,
                    std::string(R"(window.packJson = [{"mark":"949","status":"1","type":"text"}];)")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
    }
    const std::string secretUrl = toStd(QUrl::fromLocalFile(secret).toString());
    const std::string shared = toStd(host.imageUrl(QStringLiteral("shared.png")));
    host.setImage(QStringLiteral("shared.png"), {200, "image/png", pngBytes(20, 10, Qt::cyan)});
    host.setImage(QStringLiteral("page.png"),
                  {200, "text/html; charset=utf-8", "<html><body>hi</body></html>"});
    // The image host answers this name with a redirect to the local picture. The request itself is
    // allowed; following the redirect is not.
    host.setImage(QStringLiteral("to-file.png"), {302, "text/plain", "", false, secretUrl});

    const auto pack = [](const Json& items) { return "window.packJson = " + items.dump() + ";\n"; };
    const auto textAd = [](const std::string& mark, const std::string& url) {
        return Json{{"mark", mark}, {"status", "1"}, {"type", "text"}, {"title", "t"}, {"url", url}};
    };
    // Ten thousand ads: every other one a text ad, the rest poster ads sharing five pictures.
    Json many = Json::array();
    QStringList manyMarks;
    for (int i = 0; i < 10000; ++i) {
        // Odd numbers give text ads, so 1 becomes 902 and 49 becomes 950. Even ones give posters
        // c111 to c115, with ?v=0 to ?v=4 on the same file. Five different addresses remain, and
        // each should be fetched once however many ads share it.
        const std::string mark = i % 2 ? std::to_string(901 + i % 50) : "c11" + std::to_string(1 + i % 5);
        many.push_back(i % 2 ? ad(mark, "") : ad(mark, shared + "?v=" + std::to_string(i % 5)));
        // Marks repeat many times here and the expected list keeps each repetition, so duplicates
        // must neither be merged nor reordered.
        manyMarks.append(QString::fromStdString(mark));
    }
    // Values of the wrong type are turned into text where possible: the number 902 becomes "902",
    // the list becomes ["903"] with its brackets, and the numeric status 1 counts as enabled. An
    // entry with a null mark is dropped, as are entries that are not objects. d103 stays, but
    // without the local path it names.
    const Json wrongTypes = Json::array({
        Json{{"mark", 902},
             {"status", 1},
             {"type", "text"},
             {"title", Json::array({"a", 1})},
             {"url", Json{{"href", "https://shop.example/"}}},
             {"pic", nullptr},
             {"pic_height", "tall"},
             {"pic_width", 1e300},
             {"number", Json::object()}},
        Json{{"mark", nullptr}, {"status", "1"}, {"type", "text"}},
        Json{{"mark", Json::array({"903"})}, {"status", "1"}, {"type", "text"}},
        Json{{"mark", "904"}, {"status", "1"}, {"type", Json{{"t", "text"}}}, {"pic", nullptr}},
        5,
        "d101",
        nullptr,
        Json::array({"901"}),
        // A pack naming a local file as the cached picture of an ad.
        Json{
            {"mark", "d103"}, {"status", "1"}, {"type", "image"}, {"pic", ""}, {"_local_pic", toStd(secret)}},
    });
    // All seven are valid ads and stay in the list, since a click address does not decide whether
    // an ad is accepted. It is judged on the click, where just the last one has both a web scheme
    // and a host.
    const Json hostileClicks = Json::array({
        textAd("901", "javascript:alert(1)"),
        textAd("902", "JavaScript:alert(document.cookie)"),
        textAd("903", toStd(QUrl::fromLocalFile(secret).toString())),
        textAd("904", "data:text/html,<script>alert(1)</script>"),
        textAd("905", "//shop.example/no-scheme"),
        textAd("906", "http:///no-host"),
        textAd("907", "https://shop.example/good"),
    });

    // In marks, no value means that the pack must be refused and the baseline stay in use; a list
    // gives the marks expected in pack order.
    const struct {
        const char* name;
        std::string text;                 // the pack as served
        std::string location;             // set: the pack address redirects here instead
        std::optional<QStringList> marks; // the ads in use afterwards; none: the pack is refused
    } cases[] = {
        {"malformed JSON", R"(window.packJson = [{"mark":"901","status":"1","type":"text"},];)", "", {}},
        {"not UTF-8",
         "window.packJson = [{\"mark\":\"901\",\"status\":\"1\",\"title\":\"\xc3\x28\xff\"}];",
         "",
         {}},
        {"wrong JSON types", pack(wrongTypes), "", QStringList{"902", R"(["903"])", "904", "d103"}},
        {"ten thousand ads", pack(many), "", manyMarks},
        {"file: picture", pack(Json::array({ad("d102", secretUrl), ad("901", "")})), "", {}},
        {"picture as a bare path", pack(Json::array({ad("d102", toStd(secret)), ad("901", "")})), "", {}},
        {"picture of the wrong JSON type",
         pack(Json::array(
             {Json{{"mark", "d102"}, {"status", "1"}, {"type", "image"}, {"pic", Json{{"u", shared}}}}})),
         "",
         {}},
        {"picture answered as HTML",
         pack(Json::array({ad("d102", toStd(host.imageUrl("page.png")))})),
         "",
         {}},
        {"picture redirected to a file",
         pack(Json::array({ad("d102", toStd(host.imageUrl("to-file.png")))})),
         "",
         {}},
        {"pack redirected to a file",
         pack(Json::array({ad("901", "")})),
         toStd(QUrl::fromLocalFile(secretPack).toString()),
         {}},
        {"hostile click addresses", pack(hostileClicks), "",
         QStringList{"901", "902", "903", "904", "905", "906", "907"}},
    };

    const std::string baseline =
        pack(Json::array({ad("d101", toStd(host.imageUrl(QStringLiteral("d101.png")))), ad("950", "")}));
    host.setImage(QStringLiteral("d101.png"), {200, "image/png", pngBytes(30, 10, Qt::red)});
    const QStringList baselineMarks = {"d101", "950"};
    const QString currentPath = tokenDir() + QStringLiteral("/current.json");
    auto ads = makeAds();
    // Brings back a known list before the next case. It clears the redirect, which would otherwise
    // hide the baseline pack, and moves the clock two hours on so that the refresh does download.
    const auto loadBaseline = [&] {
        host.setPackLocation("");
        host.setPack(baseline);
        clock.advanceMs(2 * kHourMs);
        runTask(ads->refresh());
        ASSERT_EQ(marksOf(ads->items()), baselineMarks);
    };
    loadBaseline();
    // Only the items are kept for comparison: every reload of the baseline writes a new download
    // time, so whole files would differ.
    const Json committed = readJsonFile(currentPath)["items"];

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.setPack(c.text);
        // Set for every case, also when empty, so a redirect from an earlier case does not carry
        // over.
        host.setPackLocation(c.location);
        clock.advanceMs(2 * kHourMs);
        QElapsedTimer timer;
        timer.start();
        runTask(ads->refresh());
        const qint64 refreshMs = timer.elapsed();
        if (c.marks) {
            EXPECT_EQ(marksOf(ads->items()), *c.marks);
            // None of the accepted packs contains a disabled ad, so the file must hold as many
            // items as are in use.
            EXPECT_EQ(readJsonFile(currentPath)["items"].size(), size_t(c.marks->size()));
        } else {
            EXPECT_EQ(marksOf(ads->items()), baselineMarks);
            EXPECT_EQ(readJsonFile(currentPath)["items"], committed);
        }
        // True for the ten-thousand-ad case alone. The times are printed for the reader and have
        // no limit, so a slow machine does not fail the test.
        if (c.marks && c.marks->size() > 1000) {
            EXPECT_EQ(host.hits("/img/shared.png"), 5); // five pictures, each downloaded once
            std::printf("%s: refresh %lld ms\n", c.name, static_cast<long long>(refreshMs));
            timer.restart();
            for (const AdGroup group : {AdGroup::poster, AdGroup::banner, AdGroup::preroll, AdGroup::text})
                (void)ads->pick(group, 12);
            std::printf("%s: four picks %lld ms\n", c.name, static_cast<long long>(timer.elapsed()));
        }

        // Nothing shown or cached is anything but a picture the client downloaded itself.
        for (const AdItem& item : ads->items()) {
            if (!item.localPic.isEmpty()) {
                EXPECT_TRUE(item.localPic.startsWith(tokenDir() + QStringLiteral("/images/")))
                    << item.localPic.toStdString();
            }
        }
        // The cleaning of the previous pack's pictures that the refresh started without waiting.
        runTask(ads->fileWorkDone());
        // Goes through the whole ads directory, hidden files and subdirectories included, and
        // compares contents instead of names, so a copy left in any place below it would be found.
        QDirIterator files(ads->rootPath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QByteArray bytes = file.readAll();
            EXPECT_NE(bytes.toStdString(), secretBytes) << file.fileName().toStdString();
        }

        if (std::string(c.name) == "hostile click addresses") {
            QSignalSpy tracked(ads.get(), &AdService::clickTracked);
            // The limit of 50 is above the seven ads in the pack, so each is clicked once, in
            // whatever order the shuffle gives.
            for (const AdItem& item : ads->pick(AdGroup::text, 50))
                ads->openAdFromView(item, QStringLiteral("client://detail/text"), 700, 1000);
            // Only the web address reached the browser, and only its click was reported.
            EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://shop.example/good"))});
            ASSERT_TRUE(tracked.wait(10000));
            // Here false is the expected result: the test waits the full half second to see that
            // no second report comes.
            EXPECT_FALSE(tracked.wait(500)); // and no other report follows
            ASSERT_EQ(host.tracks().size(), 1u);
            EXPECT_EQ(host.tracks()[0].params.find("webpageName")->second, "907");
        } else {
            // This holds because the click case is the last in the table. A case added after it
            // would still find the opened shop address in the list.
            EXPECT_TRUE(opened.isEmpty());
        }
        if (c.marks)
            loadBaseline();
    }
    EXPECT_EQ(host.hits("/img/to-file.png"), 1); // asked for, and its redirect not followed
}

TEST_F(AdServiceTest, ANewTokenIsDownloadedAtOnceAndASourceChangeLoadsItsOwnToken) {
    packWithImages({QStringLiteral("d101")});
    auto ads = makeAds();
    runTask(ads->refresh());
    ASSERT_EQ(ads->token(), QStringLiteral("tok"));
    // Ten minutes later the server names another token: its pack is fetched now, not in an hour.
    clock.advanceMs(10 * kMinuteMs);
    // Only ten minutes have passed, so the age of the list gives no reason to download; the
    // changed token does.
    config = Json{{"ads_token", "tok2"}, {"ads_url", toStd(host.packUrl(QStringLiteral("two.js")))}};
    host.setPackItems(Json::array({ad("902", "")}));
    runTask(ads->refresh());
    EXPECT_EQ(host.hits("/packs/two.js"), 1);
    EXPECT_EQ(marksOf(ads->items()), QStringList{QStringLiteral("902")});

    // The source's remembered token decides what a source change loads.
    store.setString(QStringLiteral("streaming.ads.source_token.v1.s1"), QStringLiteral("tok"));
    // With no pack named, a refresh cannot fetch anything, so d101 can come back only from the
    // list stored earlier under tok.
    config = Json::object();
    QSignalSpy changed(ads.get(), &AdService::adsChanged);
    runTask(ads->sourceChanged());
    EXPECT_EQ(marksOf(ads->items()), QStringList{QStringLiteral("d101")});
    EXPECT_GE(changed.count(), 1);
}

// Screens keep room for a first pack only while one is really being downloaded: not while the
// configuration is still read, and never for a source that names no pack.
TEST_F(AdServiceTest, OnlyAPackBeingDownloadedIsAFirstPackOnItsWay) {
    // The delay leaves time to see the service while it is refreshing but still waiting for its
    // configuration.
    configDelay = std::chrono::milliseconds(300);
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a pack named" : "no pack named");
        config = named ? Json{{"ads_token", "tok"}, {"ads_url", toStd(host.packUrl())}} : Json::object();
        auto ads = makeAds();
        bool seen = false;
        QTimer probe;
        // An interval of zero fires on each pass of the event loop, so the short download phase is
        // sampled repeatedly, and seen stays true once it has been set. The timer is declared
        // after ads and seen and is destroyed before them, so its callback does not outlive what
        // it refers to.
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] { seen = seen || ads->isFetchingFirstPack(); });
        probe.start();
        QSignalSpy finished(ads.get(), &AdService::refreshFinished);
        runTask(ads->initialize());
        EXPECT_TRUE(ads->isRefreshing());
        EXPECT_FALSE(ads->isFetchingFirstPack()) << "the configuration is still being read";
        ASSERT_TRUE(finished.wait(20000));
        EXPECT_EQ(seen, named);
        EXPECT_FALSE(ads->isFetchingFirstPack());
    }
}

TEST_F(AdServiceTest, PickFollowsTheGroupsExclusionsAndImageFiles) {
    // The marks lie on and just beyond the edges of the groups: c111 to c115, a101 to a115 and
    // d101 to d110 count, while c110, c116, a116 and d111 do not. c111x and cc111 show that the
    // whole mark must match, not a part of it.
    const QStringList imageMarks = {"c110", "c111", "c112", "c115", "c116", "a101",  "a115",
                                    "a116", "d101", "d105", "d110", "d111", "c111x", "cc111"};
    Json items = Json::array();
    for (const QString& mark : imageMarks) {
        host.setImage(mark + QStringLiteral(".png"), {200, "image/png", pngBytes(8, 8, Qt::black)});
        items.push_back(ad(mark.toStdString(), toStd(host.imageUrl(mark + QStringLiteral(".png")))));
    }
    for (const char* mark : {"900", "901", "950", "951", "0950", "9o1"})
        items.push_back(ad(mark, ""));
    // The mark lies inside the banner range and the picture exists, so the status "0" is the one
    // reason for it to be left out.
    items.push_back(ad("d102", toStd(host.imageUrl(QStringLiteral("d101.png"))), "0")); // disabled
    host.setPackItems(items);
    // A draw that always gives 0 makes the order repeatable. Swapping each place with the first,
    // from the last place down, turns c111, c112, c115 into c115, c112, c111 and then into c112,
    // c115, c111, the order expected at the end.
    auto ads = makeAds([](int) { return 0; });
    runTask(ads->refresh());

    // d105's image disappears after the pack was loaded.
    const auto d105 = std::find_if(ads->items().cbegin(), ads->items().cend(),
                                   [](const AdItem& item) { return item.mark == u"d105"; });
    ASSERT_NE(d105, ads->items().cend());
    // The list still names this file, so pick() has to look at the disk at the time of the call to
    // leave d105 out.
    ASSERT_TRUE(QFile::remove(d105->localPic));

    // Text marks are judged as numbers from 901 to 950, so 0950 counts, while 900, 951 and 9o1 do
    // not. A limit of zero or below gives nothing. Excluding d101 and D110 empties the banners, as
    // d105 has lost its picture.
    const struct {
        AdGroup group;
        int limit;
        QStringList exclude;
        QStringList expected;
    } cases[] = {
        {AdGroup::poster, 10, {}, {"c111", "c112", "c115"}},
        {AdGroup::poster, 10, {"C112"}, {"c111", "c115"}},
        {AdGroup::preroll, 10, {}, {"a101", "a115"}},
        {AdGroup::banner, 10, {}, {"d101", "d110"}},
        {AdGroup::text, 10, {}, {"0950", "901", "950"}},
        {AdGroup::banner, 0, {}, {}},
        {AdGroup::banner, -1, {}, {}},
        {AdGroup::banner, 2, {"d101", "D110"}, {}},
        {AdGroup::poster, 1, {"c111", "c115"}, {"c112"}},
    };
    for (const auto& c : cases) {
        const QList<AdItem> picked = ads->pick(c.group, c.limit, c.exclude);
        EXPECT_EQ(sorted(marksOf(picked)), sorted(c.expected))
            << adGroupName(c.group).toStdString() << " " << c.limit << " "
            << c.exclude.join(u',').toStdString();
    }
    // Three posters qualify, so here it is the limit that decides the count.
    EXPECT_EQ(ads->pick(AdGroup::poster, 2).size(), 2);
    // With a generator that always draws 0 the shuffle is a fixed permutation of the list order.
    EXPECT_EQ(marksOf(ads->pick(AdGroup::poster, 3)), (QStringList{"c112", "c115", "c111"}));
}

TEST_F(AdServiceTest, ConsecutivePicksDrawAnew) {
    packWithImages({"c111", "c112", "c113", "c114", "c115"});
    auto ads = makeAds();
    runTask(ads->refresh());
    // The set holds lists in their order, so five posters taken two at a time allow 20 different
    // results. A pick that was drawn once and then repeated would leave a single entry; 60 draws
    // practically always give more than three.
    std::set<QStringList> seen;
    for (int i = 0; i < 60; ++i) {
        const QStringList marks = marksOf(ads->pick(AdGroup::poster, 2));
        ASSERT_EQ(marks.size(), 2);
        seen.insert(marks);
    }
    EXPECT_GT(seen.size(), 3u);
}

TEST_F(AdServiceTest, AClickIsTrackedOnTheNodeAndOpenedInTheBrowser) {
    // Finds the node beforehand, so the report has an address to go to and the test covers the
    // click alone.
    runTask(endpoints.resolve());
    auto ads = makeAds();
    AdItem item;
    item.mark = QStringLiteral("d101");
    item.url = QStringLiteral("https://shop.example/a b?x=1&y=中");
    QSignalSpy tracked(ads.get(), &AdService::clickTracked);
    // The report's rand value is this clock in microseconds, so a fixed time makes the whole query
    // predictable.
    clock.setNowUs(1'700'000'000'123'456);
    // Height comes before width, and both are rounded to whole numbers: 719.5 is reported as 720
    // and 1280.4 as 1280.
    ads->openAd(item, QStringLiteral("client://home/banner/1"), 719.5, 1280.4);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(item.url)}); // the browser did not wait for the report
    ASSERT_TRUE(tracked.wait(10000));
    const auto tracks = host.tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const std::string userAgent = toStd(PackageInfo::osName() + " | " + PackageInfo::osVersion() +
                                        " | StreamingClient/" + PackageInfo::version());
    EXPECT_EQ(tracks[0].requestedWith, "XMLHttpRequest");
    EXPECT_EQ(tracks[0].target.substr(0, tracks[0].target.find('?')), "/streaming/trackclick/");
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"id", "800999"},         {"webpageName", "d101"},
        {"ref", toStd(item.url)}, {"url", "client://home/banner/1"},
        {"userAgent", userAgent}, {"width", "1280"},
        {"height", "720"},        {"rand", "1700000000123456"},
    };
    // The parameters arrive in this order, form-encoded.
    std::string query;
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(tracks[0].params.find(name)->second, value) << name;
        // Rebuilds the query by the rules of form encoding. Spaces are first left as they are and
        // then turned into plus signs; a real plus has become %2B by then, so the two cannot be
        // confused.
        query += (query.empty() ? "" : "&") + name + "=" +
                 QUrl::toPercentEncoding(QString::fromStdString(value), " ").replace(' ', '+').toStdString();
    }
    EXPECT_EQ(tracks[0].target, "/streaming/trackclick/?" + query);
    // The same encoding written out by hand, so the check does not rest on the loop above alone:
    // the space becomes a plus, the question mark %3F, and the Chinese character its three UTF-8
    // bytes.
    EXPECT_NE(query.find("ref=https%3A%2F%2Fshop.example%2Fa+b%3Fx%3D1%26y%3D%E4%B8%AD"), std::string::npos);

    // Addresses that are not web addresses do nothing at all.
    for (const char* url : {"mailto:ads@shop.example", "", "javascript:alert(1)", "file:///etc/passwd"}) {
        item.url = QString::fromUtf8(url);
        ads->openAd(item, QStringLiteral("client://detail/text"), 700, 1000);
    }
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(tracked.count(), 1);
    item.url = QStringLiteral("http://shop.example/");
    ads->openAd(item, QStringLiteral("client://detail/text"), 700, 1000);
    // Waiting for this last report also gives a stray one from the four addresses above time to
    // arrive, which the total of two would then reveal.
    ASSERT_TRUE(tracked.wait(10000));
    EXPECT_EQ(host.tracks().size(), 2u); // only the two web addresses were reported
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(AdServiceTest, ATrackingFailureNeverStopsTheBrowser) {
    // No node can be found (a profile whose only directory answers 503 to everything): the report
    // looks for a node, fails quietly, and the browser opens anyway.
    std::atomic<int> directoryRequests = 0;
    std::atomic<int> otherRequests = 0;
    testing_support::LocalHttpServer deadDirectory;
    // Answers before any route is looked up, so every path gets 503. The two counters are atomic
    // because this runs on the server's threads while the test reads them.
    deadDirectory.server().set_pre_routing_handler(
        [&](const httplib::Request& request, httplib::Response& response) {
            ++(request.path == "/api_list/" ? directoryRequests : otherRequests);
            response.status = 503;
            response.set_content("unavailable", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
    deadDirectory.start();
    // A profile of its own, so no source or node remembered by the fixture's endpoint manager can
    // help this one.
    testing_support::TempProfile otherProfile;
    PreferenceStore otherStore(otherProfile.paths().preferencesFile());
    EndpointManager deadEndpoints{
        otherStore, http, clock, {deadDirectory.url(QStringLiteral("/api_list/")).toString()}};
    AdService ads([]() -> QCoro::Task<Json> { co_return Json::object(); }, deadEndpoints, http, otherStore,
                  otherProfile.paths(), clock, opener);
    AdItem item;
    item.mark = QStringLiteral("d101");
    item.url = QStringLiteral("https://shop.example/");
    QSignalSpy tracked(&ads, &AdService::clickTracked);
    ads.openAd(item, QStringLiteral("client://detail/banner"), 700, 1000);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(item.url)}); // at once, without waiting for the report
    // The report may have failed before this point is reached. wait() would then miss the signal
    // and run out, so it is used only while the spy is empty.
    if (tracked.isEmpty()) {
        ASSERT_TRUE(tracked.wait(20000));
    }
    EXPECT_GE(directoryRequests.load(), 1); // the report asked for a node
    EXPECT_EQ(otherRequests.load(), 0);
    EXPECT_FALSE(deadEndpoints.currentNode().has_value());
    EXPECT_TRUE(host.tracks().empty());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(AdServiceTest, ClearCacheForgetsTheAdsAndDeletesTheFilesButNotTheTokens) {
    packWithImages({QStringLiteral("d101")});
    auto ads = makeAds();
    runTask(ads->refresh());
    ASSERT_EQ(ads->items().size(), 1);
    QSignalSpy changed(ads.get(), &AdService::adsChanged);
    // Clearing drops the ads from memory and from disk, but the token kept in the preferences
    // stays, as checked below.
    runTask(ads->clearCache());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(ads->items().isEmpty());
    EXPECT_FALSE(ads->token());
    // Checked separately because isEmpty() would also be true if the directory itself were gone.
    EXPECT_TRUE(QDir(ads->rootPath()).exists());
    EXPECT_TRUE(QDir(ads->rootPath()).isEmpty());
    EXPECT_EQ(store.getString(QStringLiteral("streaming.ads.source_token.v1.s1")), QStringLiteral("tok"));
    // Within the hour, but nothing is known any more: downloaded again.
    runTask(ads->refresh());
    EXPECT_EQ(host.hits("/packs/p.js"), 2);
    EXPECT_EQ(ads->items().size(), 1);
}

// ---- commit safety ---------------------------------------------------------------------------

namespace {

// The names the commit passes to its hook, in the order of its steps. The hook is called before
// the step is done, so a failure at tmp-to-current finds the old list already moved to the backup
// and the new one not yet in place.
const QStringList kCommitSteps = {"write-tmp", "remove-bak", "current-to-bak", "tmp-to-current",
                                  "remove-bak-after"};

// Gives a list that can be recognised later by its title and length. The marks count up from 901,
// and no pictures are needed, so a commit touches nothing but the list files.
QList<AdItem> textAds(const QString& title, int count) {
    QList<AdItem> items;
    for (int i = 0; i < count; ++i) {
        AdItem item;
        item.mark = QString::number(901 + i);
        item.status = QStringLiteral("1");
        item.title = title;
        item.type = QStringLiteral("text");
        items.append(item);
    }
    return items;
}

// Joins title and count, as in "old1" or "new2". An empty list gives an empty string, so a lost
// list, a shortened one and the wrong one all differ from what is expected.
QString titleOf(const AdService& ads) {
    return ads.items().isEmpty() ? QString()
                                 : ads.items().first().title + QString::number(ads.items().size());
}

} // namespace

class AdCommitTest : public AdServiceTest {
protected:
    void SetUp() override {
        AdServiceTest::SetUp();
        // Must come after the base SetUp(), which names a pack. With that pack left in place, a
        // restart could download it and hide what the commit left on disk.
        config = Json::object(); // no refresh downloads anything here
        store.setString(QStringLiteral("streaming.ads.source_token.v1.s1"), QStringLiteral("tok"));
        auto ads = makeAds();
        runTask(ads->commit(QStringLiteral("tok"), QStringLiteral("http://old/"),
                            textAds(QStringLiteral("old"), 1)));
    }
    // What the next start sees.
    QString loadedAfterRestart() {
        auto ads = makeAds();
        initialize(*ads);
        return titleOf(*ads);
    }
    void expectCleanAfterNextCommit() {
        auto ads = makeAds();
        runTask(ads->commit(QStringLiteral("tok"), QStringLiteral("http://third/"),
                            textAds(QStringLiteral("third"), 3)));
        // Whatever the interrupted commit left behind, such as a temporary file or a backup, must
        // be gone after the next successful one.
        EXPECT_EQ(QDir(tokenDir()).entryList(QDir::Files), QStringList{QStringLiteral("current.json")});
        EXPECT_EQ(loadedAfterRestart(), QStringLiteral("third3"));
    }
};

TEST_F(AdCommitTest, AFailedFileStepLeavesTheOldOrTheNewListNeverABrokenOne) {
    for (const QString& failing : kCommitSteps) {
        SCOPED_TRACE(failing.toStdString());
        {
            // Each round starts from the old list again, since the round before ended with the
            // third one committed. The inner block ends the service before the restart is
            // imitated.
            auto ads = makeAds();
            runTask(ads->commit(QStringLiteral("tok"), QStringLiteral("http://old/"),
                                textAds(QStringLiteral("old"), 1)));
            ads->setFileStepHook([&](const QString& step) {
                if (step == failing)
                    throw StorageError(QStringLiteral("injected failure before ") + step);
            });
            EXPECT_THROW(runTask(ads->commit(QStringLiteral("tok"), QStringLiteral("http://new/"),
                                             textAds(QStringLiteral("new"), 2))),
                         StorageError);
        }
        // Only a failure after the new list is in place leaves the new one.
        EXPECT_EQ(loadedAfterRestart(),
                  failing == u"remove-bak-after" ? QStringLiteral("new2") : QStringLiteral("old1"));
        // When the step tmp-to-current fails, the old list has already been moved to the backup.
        // By now it must be back under its usual name.
        EXPECT_TRUE(QFileInfo::exists(tokenDir() + QStringLiteral("/current.json")));
        expectCleanAfterNextCommit();
    }
}

TEST_F(AdCommitTest, ARefreshWhoseCommitFailsKeepsTheAdsInUse) {
    packWithImages({QStringLiteral("d101")});
    config = Json{{"ads_token", "tok"}, {"ads_url", toStd(host.packUrl())}};
    auto ads = makeAds();
    runTask(ads->loadRememberedToken());
    ASSERT_EQ(titleOf(*ads), QStringLiteral("old1"));
    clock.advanceMs(2 * kHourMs); // the old list is due for a refresh
    ads->setFileStepHook([](const QString& step) {
        if (step == u"tmp-to-current")
            throw StorageError(QStringLiteral("injected"));
    });
    // The failed commit must not come out of refresh() as an exception. The pack was downloaded,
    // as the hit shows, but the list in use stays the old one.
    runTask(ads->refresh());
    EXPECT_EQ(host.hits("/packs/p.js"), 1);
    EXPECT_EQ(titleOf(*ads), QStringLiteral("old1"));
    EXPECT_FALSE(ads->isRefreshing());
    ads->setFileStepHook({});
    // The clock has not moved since the failure. This downloads again because the failed attempt
    // did not make the old list count as fresh.
    runTask(ads->refresh());
    EXPECT_EQ(marksOf(ads->items()), QStringList{QStringLiteral("d101")});
}

TEST_F(AdCommitTest, AProcessKilledBetweenStepsLeavesALoadableList) {
    // The commit runs in a fresh process started from this program and killed at the named step.
    // A fork of this process would inherit locks that its other threads (the network thread, the
    // local server's) may hold at that moment, and could hang on one.
    const QString childProfile = qEnvironmentVariable("QUENNA_COMMIT_CHILD_PROFILE");
    // This branch runs in the child, which is told about the parent's profile through the
    // environment. It builds its service on those paths, so the commit changes the parent's files,
    // while its fixture has a temporary profile of its own.
    if (!childProfile.isEmpty()) {
        const QString killedAt = qEnvironmentVariable("QUENNA_COMMIT_CHILD_KILLED_AT");
        const Paths paths(childProfile);
        AdService ads([]() -> QCoro::Task<Json> { co_return Json::object(); }, endpoints, http, store, paths,
                      clock, opener);
        // SIGKILL cannot be caught and no destructor runs, so the files stay just as the steps
        // before the named one left them.
        ads.setFileStepHook([&](const QString& step) {
            if (step == killedAt)
                ::kill(::getpid(), SIGKILL);
        });
        runTask(ads.commit(QStringLiteral("tok"), QStringLiteral("http://new/"),
                           textAds(QStringLiteral("new"), 2)));
        ::kill(::getpid(), SIGKILL); // never returns into the test runner
    }
    // "never" matches no step, so that child completes the commit and is killed afterwards, at the
    // end of its branch.
    for (const QString& killedAt : kCommitSteps + QStringList{QStringLiteral("never")}) {
        SCOPED_TRACE(killedAt.toStdString());
        {
            auto ads = makeAds();
            runTask(ads->commit(QStringLiteral("tok"), QStringLiteral("http://old/"),
                                textAds(QStringLiteral("old"), 1)));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENNA_COMMIT_CHILD_PROFILE"), profile.dir());
        env.insert(QStringLiteral("QUENNA_COMMIT_CHILD_KILLED_AT"), killedAt);
        // The child's own fixture files land in this profile, which outlives the killed child.
        const QString childTemp = profile.dir() + QStringLiteral("/child-tmp");
        ASSERT_TRUE(QDir().mkpath(childTemp));
        env.insert(QStringLiteral("TMPDIR"), childTemp);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child must run this one test and nothing else. The filter repeats the test's name,
        // so the two have to be changed together: a filter that matches nothing lets the child
        // exit normally, and the check for a crash fails.
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=AdCommitTest.AProcessKilledBetweenStepsLeavesALoadableList")});
        ASSERT_TRUE(child.waitForFinished(60000));
        // Qt reports the signal that ended a crashed child as its exit code.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardOutput().toStdString();
        ASSERT_EQ(child.exitCode(), SIGKILL);

        // The new list counts from the moment the temporary file has become the current one. A
        // kill before the last removal comes after that, and so does the run that finishes; the
        // other four must leave the old list.
        const bool newInPlace = killedAt == u"remove-bak-after" || killedAt == u"never";
        EXPECT_EQ(loadedAfterRestart(), newInPlace ? QStringLiteral("new2") : QStringLiteral("old1"));
        expectCleanAfterNextCommit();
    }
}
