// The home destination's catalog page driven without a window against the demo catalog service:
// the index page, categories and their pages, overlapping loads, failures, the page's ads, and the
// index page kept for a repeat start.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/home/catalog_page_loader.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/index_page_cache.h"
#include "services/stored_settings.h"
#include "services/streaming_api.h"
#include "support/demo_harness.h"
#include "support/notify_watch.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

class CatalogPageLoaderTest : public ::testing::Test {
protected:
    CatalogPageLoaderTest()
        : context(AppContext::create(profile.paths(), {.builtinApiLists = QStringList{server.directory(0)},
                                                       .launcher = [](const QUrl&) { return true; }})) {
        catalog.setServices(&context->services());
    }

    // An ad refresh still running would outlive the services it works for.
    ~CatalogPageLoaderTest() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
    }

    // A source and a node to load from, and the ad store started; its first refresh goes on by
    // itself unless waited for.
    void startServices(bool waitForAds = true) {
        runTask(context->endpoints().initialize());
        runTask(context->endpoints().resolve());
        runTask(context->services().ads().initialize());
        // The refresh's own requests would mix with those a test counts.
        if (waitForAds) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
        }
    }

    // The services started, and the categories read.
    void connectToCatalog() {
        startServices();
        runTask(catalog.reloadCategories());
    }

    QString selected() const { return context->endpoints().selectedSourceId().value_or(QString()); }

    qint64 lastSeq() const {
        return server.admin(QStringLiteral("requests"), {{QStringLiteral("limit"), QStringLiteral("0")}})
            .value(QStringLiteral("last_seq"))
            .toInteger();
    }

    // Requests that reached the selected source's nodes so far, answered or still held back.
    qint64 arrivals() const {
        return server
            .admin(QStringLiteral("requests"),
                   {{QStringLiteral("listener"), selected()}, {QStringLiteral("limit"), QStringLiteral("0")}})
            .value(QStringLiteral("arrived"))
            .toInteger();
    }

    // A category of the selected source with at least two pages.
    QString pagedCategory() {
        for (const QString& name : catalog.categoryNames()) {
            if (runTask(context->api().listPage(1, {}, name)).pageCount >= 2)
                return name;
        }
        return {};
    }

    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    CatalogPageLoader catalog;
};

} // namespace

TEST_F(CatalogPageLoaderTest, LoadsTheIndexPageIntoTheGrid) {
    EXPECT_TRUE(catalog.loading()); // until a first page has come
    connectToCatalog();
    EXPECT_FALSE(catalog.categoryNames().isEmpty());

    runTask(catalog.loadIndex());
    EXPECT_FALSE(catalog.loading());
    EXPECT_FALSE(catalog.hasError()) << catalog.error().toStdString();
    EXPECT_FALSE(catalog.videos().isEmpty());
    EXPECT_EQ(catalog.grid()->videos(), catalog.videos());
    EXPECT_FALSE(catalog.hasActiveCategory());
    EXPECT_EQ(catalog.page(), 1);
    EXPECT_EQ(catalog.pageCount(), 0);

    // A cell of a title opens that title; an out-of-range row does nothing.
    QSignalSpy opened(&catalog, &CatalogPageLoader::titleOpened);
    catalog.openGridEntry(-1);
    catalog.openGridEntry(catalog.grid()->count());
    EXPECT_EQ(opened.count(), 0);
    catalog.openGridEntry(0);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened[0][0].value<VideoSummary>(), catalog.videos().first());
}

TEST_F(CatalogPageLoaderTest, PagesThroughACategoryAndGuardsThePageNumber) {
    connectToCatalog();
    runTask(catalog.loadIndex());
    const QString category = pagedCategory();
    ASSERT_FALSE(category.isEmpty());
    QSignalSpy scrolls(&catalog, &CatalogPageLoader::scrollToTopRequested);

    runTask(catalog.loadCategory(category));
    EXPECT_EQ(catalog.activeCategory(), category);
    EXPECT_EQ(catalog.page(), 1);
    ASSERT_GE(catalog.pageCount(), 2);
    EXPECT_GT(catalog.total(), 24);
    EXPECT_EQ(scrolls.count(), 1);

    const qint64 before = lastSeq();
    runTask(catalog.loadPage(0));
    runTask(catalog.loadPage(catalog.pageCount() + 1));
    EXPECT_EQ(lastSeq(), before);

    runTask(catalog.loadPage(2));
    EXPECT_EQ(catalog.page(), 2);
    EXPECT_EQ(catalog.videos(), runTask(context->api().listPage(2, {}, category)).list);

    // The index page has no pages.
    runTask(catalog.loadIndex());
    EXPECT_FALSE(catalog.hasActiveCategory());
    EXPECT_EQ(catalog.pageCount(), 0);
    const qint64 onIndex = lastSeq();
    runTask(catalog.loadPage(2));
    EXPECT_EQ(lastSeq(), onIndex);
}

TEST_F(CatalogPageLoaderTest, OverlappingCategoryLoadsEndWithTheLaterCompletion) {
    connectToCatalog();
    const QStringList names = catalog.categoryNames();
    ASSERT_GE(names.size(), 2);
    const QList<VideoSummary> firstPage = runTask(context->api().listPage(1, {}, names[0])).list;

    // The first load's answer is held back, the second one's is not: the first completes last.
    server.admin(QStringLiteral("slow"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("ms"), QStringLiteral("700")}});
    const qint64 arrived = arrivals();
    auto slow = catalog.loadCategory(names[0]);
    // Only once the request is at the server may the fault be lifted for the second one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals() > arrived; }, 10000));
    server.admin(QStringLiteral("slow"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("ms"), QStringLiteral("0")}});
    runTask(catalog.loadCategory(names[1]));
    EXPECT_FALSE(catalog.loading()); // each load ends the loading state
    runTask(std::move(slow));

    EXPECT_EQ(catalog.videos(), firstPage);
    EXPECT_EQ(catalog.activeCategory(), names[1]);
    EXPECT_FALSE(catalog.loading());
}

TEST_F(CatalogPageLoaderTest, FailuresKeepWhatWasShown) {
    connectToCatalog();
    runTask(catalog.loadIndex());
    const QList<VideoSummary> index = catalog.videos();
    const QString category = catalog.categoryNames().value(0);
    server.admin(QStringLiteral("error"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("status"), QStringLiteral("503")}});

    runTask(catalog.loadIndex());
    EXPECT_TRUE(catalog.hasError());
    EXPECT_EQ(catalog.videos(), index);
    EXPECT_FALSE(catalog.loading());

    runTask(catalog.loadCategory(category));
    EXPECT_TRUE(catalog.hasError());
    EXPECT_EQ(catalog.activeCategory(), category);
    EXPECT_EQ(catalog.videos(), index);
    EXPECT_FALSE(catalog.loading());

    runTask(catalog.reloadCategories());
    EXPECT_TRUE(catalog.categoryNames().isEmpty());
}

TEST_F(CatalogPageLoaderTest, PicksPageAdsOncePerPageAndOnlyFillsEmptyPlacements) {
    QSignalSpy refreshed(&context->services().ads(), &AdService::refreshFinished);
    catalog.subscribe();
    startServices(false);
    catalog.selectPageAds();
    runTask(catalog.loadIndex(false));
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(30000));
    // The pack arrived after the page: its ads fill the empty placements.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catalog.posterAds().isEmpty(); }, 10000));
    EXPECT_LE(catalog.posterAds().size(), 5);
    EXPECT_LE(catalog.bannerAds().size(), 2);
    EXPECT_FALSE(catalog.bannerAds().isEmpty());
    EXPECT_TRUE(catalog.showBanners());

    const QList<AdItem> posters = catalog.posterAds();
    const QList<AdItem> banners = catalog.bannerAds();
    testing_support::NotifyWatch changes(catalog);
    for (int i = 0; i < 5; ++i) {
        Q_EMIT context->services().ads().adsChanged();
        catalog.selectPageAds();
    }
    EXPECT_EQ(catalog.posterAds(), posters);
    EXPECT_EQ(catalog.bannerAds(), banners);
    EXPECT_EQ(changes.count(), 0); // nothing changed, nothing rebuilt
}

namespace {

// The next run of the client on a profile of its own, against the same server.
struct RepeatStart {
    explicit RepeatStart(const testing_support::DemoServer& server)
        : context(AppContext::create(profile.paths(), {.builtinApiLists = QStringList{server.directory(0)},
                                                       .launcher = [](const QUrl&) { return true; }})) {
        catalog.setServices(&context->services());
    }

    // Writes bytes where the source's page is kept, as a damaged or foreign file would be.
    void plant(const QString& sourceId, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(context->indexPages().directory()));
        QFile file(context->indexPages().filePath(sourceId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    CatalogPageLoader catalog;
};

} // namespace

TEST_F(CatalogPageLoaderTest, ARepeatStartShowsTheKeptIndexPageOfTheSelectedSourceUntilTheFreshOne) {
    runTask(context->endpoints().initialize());
    runTask(context->endpoints().resolve());
    const QString source = selected();
    const QList<VideoSummary> fresh = runTask(context->api().index());
    ASSERT_GE(fresh.size(), 3);
    // Unlike the fresh page, so that the titles shown tell where they came from.
    const QList<VideoSummary> kept{fresh[2], fresh[0]};
    const QString other = source == u"lumen" ? QStringLiteral("xingyu") : QStringLiteral("lumen");
    ASSERT_NE(source, other);
    const auto page = [](const char* version, const QString& sourceId, const QList<VideoSummary>& videos) {
        Json list = Json::array();
        for (const VideoSummary& video : videos)
            list.push_back(video.toCatalogJson());
        return QByteArray::fromStdString(
            Json{{"version", Json::parse(version)}, {"source", toStd(sourceId)}, {"videos", list}}.dump());
    };

    struct Case {
        const char* name;
        // What the last run left in the profile, and the source it had selected.
        std::function<void(RepeatStart&)> leave;
        QString storedSelection;
        bool keptShown;
        // The source answers its index request with this status; 0 lets the fresh page through.
        int failure = 0;
    };
    const QList<Case> cases{
        {"kept page, then the fresh one",
         [&](RepeatStart& run) { runTask(run.context->indexPages().store(source, kept)); }, source, true},
        {"kept page, refresh fails",
         [&](RepeatStart& run) { runTask(run.context->indexPages().store(source, kept)); }, source, true,
         503},
        {"cut short", [&](RepeatStart& run) { run.plant(source, page("1", source, kept).chopped(9)); },
         source, false},
        {"not JSON", [&](RepeatStart& run) { run.plant(source, QByteArrayLiteral("\x89PNG\r\n")); }, source,
         false},
        {"another version", [&](RepeatStart& run) { run.plant(source, page("2", source, kept)); }, source,
         false},
        {"a title that is no object",
         [&](RepeatStart& run) {
             QByteArray bytes = page("1", source, kept);
             run.plant(source, bytes.replace("\"videos\":[", "\"videos\":[7,"));
         },
         source, false},
        {"another source's page under this source's name",
         [&](RepeatStart& run) { run.plant(source, page("1", other, kept)); }, source, false},
        {"only another source has a page",
         [&](RepeatStart& run) { runTask(run.context->indexPages().store(other, kept)); }, source, false},
        // Shown as the stored selection's page, and gone once start-up finds that source no more.
        {"the stored selection left the table",
         [&](RepeatStart& run) { runTask(run.context->indexPages().store(QStringLiteral("gone"), kept)); },
         QStringLiteral("gone"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatStart run(server);
        c.leave(run);
        // A repeat start: the last run also kept the source table.
        write(run.context->preferences(), settings::kSources,
              read(context->preferences(), settings::kSources));
        write(run.context->preferences(), settings::kSelectedSource, c.storedSelection);
        // The selected source had an ad pack: the room of its ads is kept among the kept titles.
        write(run.context->preferences(), settings::kAdToken.at(source), QStringLiteral("qd-ads-") + source);
        run.catalog.subscribe();
        run.catalog.showKeptIndex();
        EXPECT_EQ(run.catalog.videos(), c.keptShown ? kept : QList<VideoSummary>());
        EXPECT_EQ(run.catalog.grid()->videos(), run.catalog.videos());
        EXPECT_EQ(run.catalog.refreshing(), c.keptShown);
        const bool adRoomKept = c.keptShown && c.storedSelection == source;
        EXPECT_EQ(run.catalog.awaitingAds(), adRoomKept);
        EXPECT_EQ(run.catalog.grid()->count() > run.catalog.videos().size(), adRoomKept);

        runTask(run.context->endpoints().initialize());
        runTask(run.context->endpoints().resolve());
        ASSERT_EQ(run.context->endpoints().selectedSourceId(), source);
        const bool keptStays = c.keptShown && c.storedSelection == source;
        EXPECT_EQ(run.catalog.videos(), keptStays ? kept : QList<VideoSummary>());
        EXPECT_EQ(run.catalog.refreshing(), keptStays);

        // The reply is held back (or fails) so that what shows meanwhile can be looked at.
        if (c.failure)
            server.admin(QStringLiteral("error"), {{QStringLiteral("target"), source},
                                                   {QStringLiteral("status"), QString::number(c.failure)}});
        else
            server.admin(QStringLiteral("slow"),
                         {{QStringLiteral("target"), source}, {QStringLiteral("ms"), QStringLiteral("700")}});
        const qint64 arrived = arrivals();
        auto loading = run.catalog.loadIndex();
        if (!c.failure) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals() > arrived; }, 10000));
            EXPECT_EQ(run.catalog.videos(), keptStays ? kept : QList<VideoSummary>());
            EXPECT_EQ(run.catalog.refreshing(), keptStays);
        }
        runTask(std::move(loading));
        server.admin(QStringLiteral("reset"));
        EXPECT_FALSE(run.catalog.refreshing());
        EXPECT_FALSE(run.catalog.loading());
        if (c.failure) {
            // The failure shows as a failed refresh does, over the titles that were there.
            EXPECT_TRUE(run.catalog.hasError());
            EXPECT_EQ(run.catalog.videos(), keptStays ? kept : QList<VideoSummary>());
            continue;
        }
        EXPECT_FALSE(run.catalog.hasError()) << run.catalog.error().toStdString();
        EXPECT_EQ(run.catalog.videos(), fresh);
        EXPECT_EQ(run.catalog.grid()->videos(), fresh);
        // The fresh page replaces whatever was kept, readable or not.
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.context->indexPages().load(source) == fresh; }, 10000));
    }
}

TEST(CatalogPageLoaderRules, PortraitSources) {
    for (const char* id : {"videov", "videow"})
        EXPECT_TRUE(CatalogPageLoader::isPortraitSource(QString::fromUtf8(id))) << id;
    for (const char* id : {"", "lumen", "video", "videovw"})
        EXPECT_FALSE(CatalogPageLoader::isPortraitSource(QString::fromUtf8(id))) << id;
}
