// The home screen's state driven without a window against the demo catalog service: how it wires
// its parts — start-up once the window has shown, the first ad pack's room, what a source change, a
// category, the logo, a closed detail screen and the settings mean for the other parts, and a
// screen closed during start-up — and the library panes it shows.

#include "app/app_context.h"
#include "app/app_services.h"
#include "app/streaming_app.h"
#include "screens/home/home_screen_state.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/local_library_service.h"
#include "services/streaming_api.h"
#include "support/demo_harness.h"
#include "support/notify_watch.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "views/library/library_pane_state.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

class HomeScreenStateTest : public ::testing::Test {
protected:
    HomeScreenStateTest()
        : context(AppContext::create(profile.paths(), {.builtinApiLists = QStringList{server.directory(0)},
                                                       .launcher = [](const QUrl&) { return true; }})) {
        state.setServices(&context->services());
    }

    // An ad refresh still running would outlive the services it works for.
    ~HomeScreenStateTest() override {
        // The destructor body runs before the members are destroyed, so context and its services
        // still exist during this wait. A non-fatal expectation is used because the ASSERT macros
        // return from the function, which a destructor does not allow. A timeout therefore shows
        // up as a test failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
    }

    // Starts up as the view does, and waits for the first page.
    void startUp() {
        state.componentComplete();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.catalog()->loading(); }, 30000));
        ASSERT_FALSE(state.catalog()->hasError()) << state.catalog()->error().toStdString();
    }

    // Read afresh on each call, so the result follows the selection. Tests that need the earlier
    // source after a change must keep a copy first.
    QString selected() const { return context->endpoints().selectedSourceId().value_or(QString()); }

    // A marker in the server's request log: take it before an action and compare it after. An
    // equal value means no request was recorded, which only works because these admin queries do
    // not advance the number themselves. It can also be passed as since to read just the later
    // records.
    qint64 lastSeq() const {
        return server.admin(QStringLiteral("requests"), {{QStringLiteral("limit"), QStringLiteral("0")}})
            .value(QStringLiteral("last_seq"))
            .toInteger();
    }

    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    HomeScreenState state;
};

} // namespace

TEST_F(HomeScreenStateTest, StartsUpOnlyOnceTheWindowHasShownItsFirstFrame) {
    StreamingApp& app = *context->services().app();
    app.holdUntilPresented();
    const qint64 before = lastSeq();
    testing_support::NotifyWatch page(*state.catalog());
    testing_support::NotifyWatch startup(*state.startup());
    testing_support::NotifyWatch sources(*state.sources());
    testing_support::NotifyWatch shell(*state.shell());
    state.componentComplete();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(page.count() + startup.count() + sources.count() + shell.count(), 0);
    EXPECT_EQ(lastSeq(), before); // not a request yet

    app.markPresented();
    // The sequence starts at once: its first request goes out without another event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastSeq() > before; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.catalog()->loading(); }, 30000));
    EXPECT_FALSE(state.catalog()->hasError()) << state.catalog()->error().toStdString();
    EXPECT_FALSE(state.catalog()->videos().isEmpty());
    EXPECT_GT(lastSeq(), before);
}

TEST_F(HomeScreenStateTest, SearchOpensOnceTheStartUpHasEnded) {
    QSignalSpy searches(state.shell(), &ShellDestinations::searchRequested);
    state.shell()->setSearchText(QStringLiteral("  关键词 "));
    state.shell()->openSearch();
    EXPECT_FALSE(state.shell()->searchAvailable());
    EXPECT_EQ(searches.count(), 0);
    startUp();
    EXPECT_TRUE(state.shell()->searchAvailable());
    state.shell()->openSearch();
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches[0][0].toString(), QStringLiteral("关键词"));
}

TEST_F(HomeScreenStateTest, TheStartUpReadsTheNodePinnedForTheSource) {
    startUp();
    EXPECT_FALSE(state.sources()->manualNode().has_value());
    const QList<ApiNode> nodes = context->endpoints().selectedNodes();
    ASSERT_GE(nodes.size(), 2);
    context->endpoints().setManualNode(selected(), nodes[1].url);
    runTask(state.startup()->startUp());
    EXPECT_EQ(state.sources()->manualNode(), nodes[1].url);
}

TEST_F(HomeScreenStateTest, ASourceChangeEmptiesTheSearchAndReloadsTheLibraryPanes) {
    startUp();
    QString other;
    for (const StreamingSource& source : context->endpoints().sources()) {
        if (source.id != selected() && source.id != u"videov")
            other = source.id;
    }
    ASSERT_FALSE(other.isEmpty());
    const int revision = state.shell()->libraryRevision();
    state.shell()->setSearchText(QStringLiteral("旧的搜索"));
    runTask(state.sources()->switchSource(other));
    EXPECT_EQ(selected(), other);
    EXPECT_EQ(state.shell()->libraryRevision(), revision + 1);
    EXPECT_TRUE(state.shell()->searchText().isEmpty());
}

TEST_F(HomeScreenStateTest, OperationsThatConcernSeveralParts) {
    startUp();
    ShellDestinations& shell = *state.shell();
    CatalogPageLoader& catalog = *state.catalog();

    // A category chip: the home destination with the category's first page, the search emptied.
    const QString category = catalog.categoryNames().value(0);
    ASSERT_FALSE(category.isEmpty());
    shell.show(ShellDestinations::Categories);
    shell.setSearchText(QStringLiteral("关键词"));
    state.openCategory(category);
    EXPECT_EQ(shell.destination(), ShellDestinations::Home);
    EXPECT_TRUE(shell.searchText().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catalog.loading(); }, 30000));
    EXPECT_EQ(catalog.activeCategory(), category);

    // "返回首页": the index page, the search emptied.
    shell.setSearchText(QStringLiteral("关键词"));
    state.backToIndex();
    EXPECT_TRUE(shell.searchText().isEmpty());
    EXPECT_TRUE(catalog.loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catalog.loading(); }, 30000));
    EXPECT_FALSE(catalog.hasActiveCategory());

    // The logo: the home destination and the index page, from anywhere.
    runTask(catalog.loadCategory(category));
    shell.show(ShellDestinations::Favorites);
    state.goHome();
    EXPECT_EQ(shell.destination(), ShellDestinations::Home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catalog.loading(); }, 30000));
    EXPECT_FALSE(catalog.hasActiveCategory());

    // The settings read the stored configuration before they show, from the rail or the bar.
    for (const auto select :
         {&ShellDestinations::selectWideDestination, &ShellDestinations::selectNarrowDestination}) {
        shell.show(ShellDestinations::Home);
        (shell.*select)(select == &ShellDestinations::selectWideDestination ? 5 : 3);
        EXPECT_EQ(shell.destination(), ShellDestinations::Settings);
        EXPECT_TRUE(state.startup()->versionLabel().startsWith(QStringLiteral("Quenna ")));
    }

    // A title of the grid opens its detail screen; its closing reloads the library panes.
    QSignalSpy details(&state, &HomeScreenState::detailRequested);
    catalog.openGridEntry(0);
    ASSERT_EQ(details.count(), 1);
    EXPECT_EQ(details[0][0].value<VideoSummary>(), catalog.videos().first());
    EXPECT_EQ(details[0][1].toInt(), 0);
    const int revision = shell.libraryRevision();
    state.detailClosed();
    EXPECT_EQ(shell.libraryRevision(), revision + 1);

    // A detail screen's navigation closes the screens above.
    QSignalSpy closes(&shell, &ShellDestinations::closeScreensRequested);
    state.globalNavigate(ShellDestinations::History);
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(shell.destination(), ShellDestinations::History);
}

// The settings' tiles and texts follow the start-up's status and what its version check found.
TEST_F(HomeScreenStateTest, TheSettingsFollowTheStartUp) {
    startUp();
    SettingsState& settings = *state.settings();
    EXPECT_EQ(settings.tile(SettingsState::Update).attention, state.startup()->attention());
    EXPECT_EQ(settings.updateHeading(), SettingsState::updateHeadingText(state.startup()->attention()));
    EXPECT_EQ(settings.downloadButtonLabels().size(), state.startup()->downloadPages().size());
    EXPECT_TRUE(settings.tile(SettingsState::Discover).available);

    state.startup()->setSettingsStatus(true, QStringLiteral("正在查找服务..."));
    EXPECT_FALSE(settings.tile(SettingsState::Discover).available);
    EXPECT_FALSE(settings.tile(SettingsState::ClearCache).available);
    state.startup()->setSettingsStatus(false, QStringLiteral("已找到可用服务"));
    EXPECT_TRUE(settings.tile(SettingsState::Discover).available);
}

// The titles a first start shows do not move when the source's first ad pack arrives after them:
// its ads take the room kept for them; a pack that never comes frees that room, and a source that
// names no pack keeps none.
TEST_F(HomeScreenStateTest, AFirstPackArrivingLateTakesTheRoomKeptForIt) {
    enum class Pack { arrives, fails, none };
    for (const Pack pack : {Pack::arrives, Pack::fails, Pack::none}) {
        SCOPED_TRACE(int(pack));
        server.admin(QStringLiteral("reset"));
        // The ad pack and its pictures come from the media host, well after the titles.
        server.admin(QStringLiteral("slow"), {{QStringLiteral("target"), QStringLiteral("media")},
                                              {QStringLiteral("ms"), QStringLiteral("1500")}});
        if (pack == Pack::fails)
            server.admin(QStringLiteral("error"), {{QStringLiteral("target"), QStringLiteral("media")},
                                                   {QStringLiteral("status"), QStringLiteral("503")}});
        if (pack == Pack::none)
            server.admin(QStringLiteral("config"), {{QStringLiteral("ads_token"), QStringLiteral("null")}});
        testing_support::TempProfile fresh;
        auto firstStart =
            AppContext::create(fresh.paths(), {.builtinApiLists = QStringList{server.directory(0)},
                                               .launcher = [](const QUrl&) { return true; }});
        AdService& ads = firstStart->services().ads();
        HomeScreenState home;
        home.setServices(&firstStart->services());
        CatalogPageLoader& catalog = *home.catalog();
        VideoGridModel& grid = *catalog.grid();
        grid.setAvailableWidth(1000); // 4 columns
        const auto titleRows = [&] {
            QList<int> rows;
            for (qsizetype row = 0; row < grid.entries().size(); ++row)
                if (std::holds_alternative<VideoSummary>(grid.entries()[row]))
                    rows.append(int(row));
            return rows;
        };
        const auto reservedRows = [&] {
            QList<int> rows;
            for (qsizetype row = 0; row < grid.entries().size(); ++row)
                if (const AdItem* ad = std::get_if<AdItem>(&grid.entries()[row]);
                    ad && VideoGridModel::isReserved(*ad))
                    rows.append(int(row));
            return rows;
        };
        QSignalSpy refreshed(&ads, &AdService::refreshFinished);
        home.componentComplete();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !catalog.loading(); }, 30000));
        const qsizetype titles = catalog.videos().size();
        ASSERT_GE(titles, 15);
        if (pack == Pack::none) {
            EXPECT_FALSE(catalog.awaitingAds());
            EXPECT_FALSE(catalog.showBanners());
            EXPECT_EQ(grid.count(), titles);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ads.isRefreshing(); }, 30000));
            continue;
        }
        ASSERT_TRUE(refreshed.isEmpty()) << "the pack came before the titles: nothing was tried";
        EXPECT_TRUE(catalog.awaitingAds());
        EXPECT_TRUE(catalog.showBanners());
        EXPECT_TRUE(catalog.posterAds().isEmpty());
        // Room for two poster ads: after the first row, and before the last row.
        EXPECT_EQ(reservedRows(), (QList<int>{4, int(titles) - 4 + 1}));
        const QList<int> rowsBefore = titleRows();

        QSignalSpy awaitingChanges(&catalog, &CatalogPageLoader::awaitingAdsChanged);
        QSignalSpy bannerRoomChanges(&catalog, &CatalogPageLoader::showBannersChanged);
        ASSERT_TRUE(refreshed.wait(30000));
        EXPECT_FALSE(catalog.awaitingAds());
        EXPECT_TRUE(reservedRows().isEmpty());
        EXPECT_EQ(awaitingChanges.count(), 1);
        if (pack == Pack::arrives) {
            EXPECT_TRUE(catalog.showBanners());
            ASSERT_EQ(catalog.posterAds().size(), 5);
            ASSERT_FALSE(catalog.bannerAds().isEmpty());
            // The ads took the kept cells; every title is where it was.
            EXPECT_EQ(titleRows(), rowsBefore);
            EXPECT_EQ(grid.entries()[4], GridEntry(catalog.posterAds()[0]));
            EXPECT_EQ(bannerRoomChanges.count(), 0);
        } else {
            EXPECT_FALSE(catalog.showBanners());
            EXPECT_EQ(titleRows().size(), titles);
            EXPECT_EQ(grid.count(), titles);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ads.isRefreshing(); }, 30000));
    }
}

TEST_F(HomeScreenStateTest, AStateClosedDuringStartUpChangesNothing) {
    server.admin(QStringLiteral("slow"), {{QStringLiteral("target"), QStringLiteral("dir.0")},
                                          {QStringLiteral("ms"), QStringLiteral("400")}});
    EndpointManager& endpoints = context->endpoints();
    AdService& ads = context->services().ads();
    QSignalSpy adRefreshes(&ads, &AdService::refreshFinished);
    auto* closing = new HomeScreenState;
    closing->setServices(&context->services());
    closing->startup()->bootstrap();
    ASSERT_TRUE(endpoints.isRefreshing()); // its start-up waits for the directory
    const qint64 closedAt = lastSeq();
    delete closing;

    // The directory read belongs to the endpoint manager, which completes it by itself; the
    // closed screen's start-up ends right there (its next steps would start at this moment).
    ASSERT_TRUE(QTest::qWaitFor([&] { return !endpoints.isRefreshing(); }, 20000));
    ASSERT_FALSE(endpoints.sources().isEmpty());
    ASSERT_TRUE(endpoints.selectedSourceId().has_value());
    const QString source = *endpoints.selectedSourceId();
    const QList<ApiNode> nodes = endpoints.selectedNodes();
    ASSERT_FALSE(nodes.isEmpty());
    EXPECT_FALSE(endpoints.currentNode().has_value()); // no node was chosen for it
    EXPECT_FALSE(ads.isRefreshing());                  // nor an ad refresh started
    EXPECT_EQ(adRefreshes.count(), 0);

    // The next user of the endpoint manager chooses a node: one probe per node. Any probe or
    // catalog request of the closed screen was sent before these and is on the record by now.
    const QString node = runTask(endpoints.resolve());
    EXPECT_EQ(endpoints.currentNode(), node);
    const QJsonArray records =
        server
            .admin(QStringLiteral("requests"), {{QStringLiteral("since"), QString::number(closedAt)},
                                                {QStringLiteral("limit"), QStringLiteral("1000")}})
            .value(QStringLiteral("requests"))
            .toArray();
    QStringList others;
    int probes = 0;
    for (const auto& record : records) {
        const QString listener = record[QStringLiteral("listener")].toString();
        const QString action = record[QStringLiteral("query")][QStringLiteral("ac")].toString();
        if (listener.startsWith(QStringLiteral("dir.")))
            continue; // the directory read the closed screen had started
        if (listener.startsWith(source + u'.') && action == u"ping")
            ++probes;
        else
            others.append(listener + u' ' + record[QStringLiteral("path")].toString() + u' ' + action);
    }
    EXPECT_EQ(probes, nodes.size());
    EXPECT_TRUE(others.isEmpty()) << others.join(u", ").toStdString();
    EXPECT_EQ(adRefreshes.count(), 0);

    // And a screen still shown starts up on those services as usual.
    runTask(state.startup()->startUp());
    EXPECT_FALSE(state.catalog()->hasError()) << state.catalog()->error().toStdString();
    EXPECT_FALSE(state.catalog()->videos().isEmpty());
}

TEST_F(HomeScreenStateTest, LibraryPanesLoadRemoveAndClear) {
    runTask(state.startup()->startUp());
    const QList<VideoSummary> videos = state.catalog()->videos();
    ASSERT_GE(videos.size(), 2);
    runTask(context->services().library().saveHistory(videos[0], 2, std::chrono::seconds(3725),
                                                      std::chrono::seconds(5400)));
    runTask(context->services().library().saveHistory(videos[1], 0, std::chrono::seconds(95),
                                                      std::chrono::seconds(0)));

    LibraryPaneState history;
    history.setServices(&context->services());
    history.setKind(LibraryPaneState::Kind::History);
    history.setSourceId(selected());
    EXPECT_TRUE(history.loading());
    history.componentComplete();
    EXPECT_FALSE(history.loading());
    ASSERT_EQ(history.count(), 2);
    EXPECT_EQ(history.entries()[0].subtitle, QStringLiteral("看到 1:35")); // newest first
    EXPECT_EQ(history.entries()[1].subtitle, QStringLiteral("第3集 · 看到 1:02:05 / 1:30:00"));
    QSignalSpy opens(&history, &LibraryPaneState::openRequested);
    history.open(1);
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens[0][1].toInt(), 2);

    runTask(history.removeVideo(videos[1]));
    EXPECT_EQ(history.count(), 1);
    runTask(history.clearList());
    EXPECT_EQ(history.count(), 0);
    EXPECT_FALSE(history.canClear());

    LibraryPaneState favorites;
    favorites.setServices(&context->services());
    favorites.setSourceId(selected());
    favorites.componentComplete();
    EXPECT_EQ(favorites.count(), 0);
    EXPECT_FALSE(favorites.canClear());
    EXPECT_EQ(favorites.emptyText(), QStringLiteral("暂无收藏"));
}
