// The home screen's state driven without a window against the demo catalog service: the start-up
// sequence, sources, categories and pages, ads, nodes, the version check and its failures.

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

using Params = QList<QPair<QString, QString>>;

// Each test gets its own server, profile, context and screen state, so faults set on the server
// and pins written to the profile do not carry over. The state starts idle: a test either runs a
// step itself with runTask or calls componentComplete to have the state subscribe and start up.
class HomeScreenStateTest : public ::testing::Test {
protected:
    // The context is built in the initialiser list from the server's directory and the profile's
    // paths, so both must be declared before it. The launcher captures this and writes to opened,
    // which is also declared earlier and therefore outlives the context.
    HomeScreenStateTest()
        : context(AppContext::create(profile.paths(), {.builtinApiLists = QStringList{server.directory(0)},
                                                       .launcher = [this](const QUrl& url) {
                                                           // Records the address and reports success, so a test
                                                           // can check what would have been opened without a
                                                           // browser starting.
                                                           opened.append(url);
                                                           return true;
                                                       }})) {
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

    // Requests that reached the selected source's nodes so far, answered or still held back.
    qint64 arrivals() const {
        // Only its growth matters: a test reads it before sending and waits for a larger number.
        // Unlike the other helpers it notices a request whose answer the server is still delaying.
        return server
            .admin(QStringLiteral("requests"),
                   {{QStringLiteral("listener"), selected()}, {QStringLiteral("limit"), QStringLiteral("0")}})
            .value(QStringLiteral("arrived"))
            .toInteger();
    }

    // The catalog requests ("ac" values, probes left out) a source's nodes received after seq, and
    // the listener that answered each.
    QList<QPair<QString, QString>> catalogRequests(const QString& source, qint64 since = 0) const {
        // The filter takes the source id, while the records name a single node such as source.1,
        // so one query covers all nodes of the source. At most 1000 records are asked for, so a
        // test should pass a recent marker if it expects heavy traffic.
        const QJsonArray records =
            server
                .admin(QStringLiteral("requests"), {{QStringLiteral("listener"), source},
                                                    {QStringLiteral("since"), QString::number(since)},
                                                    {QStringLiteral("limit"), QStringLiteral("1000")}})
                .value(QStringLiteral("requests"))
                .toArray();
        QList<QPair<QString, QString>> requests;
        for (const auto& record : records) {
            // A missing key gives an empty string rather than an error, so a request without an
            // "ac" value stays in the list with an empty action.
            const QString action = record[QStringLiteral("query")][QStringLiteral("ac")].toString();
            if (action != u"ping")
                requests.append({action, record[QStringLiteral("listener")].toString()});
        }
        return requests;
    }

    // Keeps the order of the server's records, which lets callers compare positions with indexOf
    // to prove which request came first.
    QStringList actions(const QString& source, qint64 since = 0) const {
        QStringList list;
        for (const auto& [action, listener] : catalogRequests(source, since))
            list.append(action);
        return list;
    }

    // A category of the selected source with at least two pages.
    QString pagedCategory() {
        // Asks the service for page 1 of each category until one reports two pages or more, so it
        // needs loaded categories and sends requests of its own. Call it after _bootstrap and
        // before taking a lastSeq marker. An empty result means no category qualifies, which the
        // caller has to check.
        for (const QString& name : state.categoryNames()) {
            if (runTask(context->api().listPage(1, {}, name)).pageCount >= 2)
                return name;
        }
        return {};
    }

    // The declaration order matters. Members are built top down and destroyed bottom up: the state
    // goes first, while the services it points to still exist, then the context, and only then the
    // profile and server that the context was built from.
    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    QList<QUrl> opened;
    std::unique_ptr<AppContext> context;
    HomeScreenState state;
};

} // namespace

TEST_F(HomeScreenStateTest, StartsUpInOrderAndShowsTheIndexPage) {
    EXPECT_TRUE(state.loading()); // until the first start-up sequence ends
    runTask(state._bootstrap());

    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.hasError()) << state.error().toStdString();
    EXPECT_FALSE(state.videos().isEmpty());
    EXPECT_FALSE(state.categoryNames().isEmpty());
    EXPECT_FALSE(state.hasActiveCategory());
    // Whether the demo configuration offers a newer version is left open here; the test only
    // requires that the text and the attention flag agree.
    EXPECT_EQ(state.statusText(),
              state.attention() ? QStringLiteral("有新版可用") : QStringLiteral("服务正常"));
    EXPECT_TRUE(state.versionLabel().startsWith(QStringLiteral("Quenna ")));
    EXPECT_EQ(state.grid()->videos(), state.videos());
    EXPECT_GE(state.selectedSourceIndex(), 0);

    // The version check's configuration, then the categories, then the index page.
    const QStringList order = actions(selected());
    const qsizetype config = order.indexOf(QStringLiteral("config"));
    const qsizetype categories = order.indexOf(QStringLiteral("category"));
    const qsizetype index = order.indexOf(QStringLiteral("index"));
    // indexOf returns -1 for a missing action, so this check anchors the two below. With config at
    // 0, a missing category would need 0 < -1 and fail, and a missing index fails in the same way
    // against the category position.
    ASSERT_GE(config, 0) << order.join(u' ').toStdString();
    EXPECT_LT(config, categories);
    EXPECT_LT(categories, index);
}

TEST_F(HomeScreenStateTest, ChangesTheSourceAndIgnoresTheSelectedOne) {
    runTask(state._bootstrap());
    const QString first = selected();
    // Taken before both calls below, so the later check for exactly one more also proves that
    // reselecting the current source did not raise the revision.
    const int revision = state.libraryRevision();

    // The source already selected: no request, no loading. (The start-up's ad refresh goes on by
    // itself after the start-up; its requests are not this call's.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
    // Created only after the ad refresh has ended; otherwise changes caused by arriving ads would
    // be counted against the call under test.
    testing_support::NotifyWatch changes(state);
    const qint64 before = lastSeq();
    runTask(state._changeSource(first));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(lastSeq(), before);

    QString other;
    // Any source will do except the current one and "videov", whose portrait layout has its own
    // test. The loop does not stop at a match, so the last suitable source wins.
    for (const StreamingSource& source : context->endpoints().sources()) {
        if (source.id != first && source.id != u"videov")
            other = source.id;
    }
    ASSERT_FALSE(other.isEmpty());
    // Leaves a search text behind so that the check for an empty field after the change has
    // something to clear.
    state.setSearchText(QStringLiteral("旧的搜索"));
    runTask(state._changeSource(other));

    EXPECT_EQ(selected(), other);
    EXPECT_GT(changes.count(), 0);
    // A source change moves many properties; none is announced without moving.
    EXPECT_EQ(changes.unchangedAnnouncements(), QStringList());
    EXPECT_FALSE(state.loading());
    EXPECT_FALSE(state.hasError()) << state.error().toStdString();
    EXPECT_EQ(state.libraryRevision(), revision + 1);
    EXPECT_TRUE(state.searchText().isEmpty());
    ASSERT_FALSE(state.videos().isEmpty());
    for (const VideoSummary& video : state.videos())
        EXPECT_EQ(video.source, other);
    EXPECT_TRUE(actions(other).contains(QStringLiteral("index")));
}

TEST_F(HomeScreenStateTest, FollowsASelectionMadeElsewhere) {
    state.componentComplete(); // subscribes and starts up, as the view does
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.loading(); }, 30000));
    // Attached after start-up, so signals from the first selection are not counted and the one
    // expected below must come from the change made on the endpoint manager.
    QSignalSpy follows(&state, &HomeScreenState::selectedSourceIdChanged);
    // The selection is made on the endpoint manager and not through the state, which can only
    // learn of it through the subscription set up by componentComplete.
    runTask(context->endpoints().selectSource(QStringLiteral("videov")));
    EXPECT_GE(follows.count(), 1);
    EXPECT_EQ(state.selectedSourceIdText(), QStringLiteral("videov"));
    EXPECT_TRUE(state.portraitSource());
    EXPECT_TRUE(state.grid()->portrait());
}

TEST_F(HomeScreenStateTest, StartsUpOnlyOnceTheWindowHasShownItsFirstFrame) {
    StreamingApp& app = *context->services().app();
    // The hold has to be in place before componentComplete, because that call would otherwise
    // begin the start-up at once.
    app.holdUntilPresented();
    const qint64 before = lastSeq();
    testing_support::NotifyWatch changes(state);
    state.componentComplete();
    // Gives work that was merely queued a chance to run. Without these turns, the two checks below
    // would pass even if a start-up were already waiting in the event loop.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(lastSeq(), before); // not a request yet

    app.markPresented();
    // The sequence starts at once: its first request goes out without another event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastSeq() > before; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.loading(); }, 30000));
    EXPECT_FALSE(state.hasError()) << state.error().toStdString();
    EXPECT_FALSE(state.videos().isEmpty());
    EXPECT_GT(lastSeq(), before);
}

TEST_F(HomeScreenStateTest, AnUnknownSourceShowsTheBannerWithAnEmptyGrid) {
    runTask(state._bootstrap());
    // A failed source change empties the grid, unlike a failed page or category load, which leaves
    // the previous titles in place. The start-up before it makes sure there are titles to remove.
    runTask(state._changeSource(QStringLiteral("nosuch")));
    EXPECT_TRUE(state.error().contains(QStringLiteral("Unknown source: nosuch")))
        << state.error().toStdString();
    EXPECT_TRUE(state.videos().isEmpty());
    EXPECT_FALSE(state.hasActiveCategory());
    EXPECT_FALSE(state.loading());
}

TEST_F(HomeScreenStateTest, PagesThroughACategoryAndGuardsThePageNumber) {
    runTask(state._bootstrap());
    const QString category = pagedCategory();
    ASSERT_FALSE(category.isEmpty());
    QSignalSpy scrolls(&state, &HomeScreenState::scrollToTopRequested);

    runTask(state._loadCategory(category));
    EXPECT_EQ(state.activeCategory(), category);
    EXPECT_EQ(state.page(), 1);
    ASSERT_GE(state.pageCount(), 2);
    EXPECT_GT(state.total(), 24);
    // The spy was attached after start-up, so this single request to scroll belongs to the
    // category load alone.
    EXPECT_EQ(scrolls.count(), 1);

    const qint64 before = lastSeq();
    // Tries both edges of the valid range 1 to pageCount: with three pages these are 0 and 4. The
    // unchanged marker shows that the number is rejected before a request is sent, not after the
    // server has answered.
    runTask(state._gotoPage(0));
    runTask(state._gotoPage(state.pageCount() + 1));
    EXPECT_EQ(lastSeq(), before);

    runTask(state._gotoPage(2));
    EXPECT_EQ(state.page(), 2);
    // The expected list is fetched directly from the service, so the test does not depend on
    // particular demo titles.
    EXPECT_EQ(state.videos(), runTask(context->api().listPage(2, {}, category)).list);

    // The index page has no pages.
    runTask(state._loadIndex());
    EXPECT_FALSE(state.hasActiveCategory());
    EXPECT_EQ(state.pageCount(), 0);
    const qint64 onIndex = lastSeq();
    // Page 2 was valid a moment ago for the category. Loading the index reset the page count to 0,
    // so the same number is now out of range and must send nothing.
    runTask(state._gotoPage(2));
    EXPECT_EQ(lastSeq(), onIndex);
}

TEST_F(HomeScreenStateTest, OverlappingCategoryLoadsEndWithTheLaterCompletion) {
    runTask(state._bootstrap());
    const QStringList names = state.categoryNames();
    ASSERT_GE(names.size(), 2);
    // Fetched before the delay is set, so it returns quickly and serves as the reference for which
    // answer ended up in the grid.
    const QList<VideoSummary> firstPage = runTask(context->api().listPage(1, {}, names[0])).list;

    // The first load's answer is held back, the second one's is not: the first completes last.
    server.admin(QStringLiteral("slow"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("ms"), QStringLiteral("700")}});
    const qint64 arrived = arrivals();
    // The load starts as soon as it is called, not when the task is awaited: the wait below sees
    // its request although runTask has not been given the task yet. The handle is kept so the test
    // can finish it last.
    auto slow = state._loadCategory(names[0]);
    // Only once the request is at the server may the fault be lifted for the second one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals() > arrived; }, 10000));
    // Lifting the delay affects only requests that arrive from now on. The first one is already
    // held for its 700 ms, so the second load can overtake it.
    server.admin(QStringLiteral("slow"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("ms"), QStringLiteral("0")}});
    runTask(state._loadCategory(names[1]));
    EXPECT_FALSE(state.loading()); // each load ends the loading state
    runTask(std::move(slow));

    // The list and the category name are set at different moments. The name is taken when a load
    // begins, so the second call has the last word; the titles are taken when an answer arrives,
    // so the delayed first answer replaces those of the second.
    EXPECT_EQ(state.videos(), firstPage);
    EXPECT_EQ(state.activeCategory(), names[1]);
    EXPECT_FALSE(state.loading());
}

TEST_F(HomeScreenStateTest, FailuresKeepWhatWasShown) {
    runTask(state._bootstrap());
    const QList<VideoSummary> index = state.videos();
    const QString category = state.categoryNames().value(0);
    // The target is the source id and not one of its nodes, so trying another node of the same
    // source does not get round the failure.
    server.admin(QStringLiteral("error"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("status"), QStringLiteral("503")}});

    runTask(state._loadIndex());
    EXPECT_TRUE(state.hasError());
    EXPECT_EQ(state.videos(), index);
    EXPECT_FALSE(state.loading());

    runTask(state._loadCategory(category));
    EXPECT_TRUE(state.hasError());
    // The category becomes active before its request is answered, so it stays selected after a
    // failure while the grid still holds the index titles.
    EXPECT_EQ(state.activeCategory(), category);
    EXPECT_EQ(state.videos(), index);
    EXPECT_FALSE(state.loading());

    const QString status = state.statusText();
    // A version check that cannot be completed is silent: it neither changes the status text nor
    // counts as an API mismatch.
    runTask(state._checkVersions());
    EXPECT_EQ(state.statusText(), status);
    EXPECT_FALSE(state.apiMismatch());

    runTask(state._reloadCategories());
    // The category names are the exception to keeping what was shown: a failed reload leaves the
    // list empty.
    EXPECT_TRUE(state.categoryNames().isEmpty());
}

TEST_F(HomeScreenStateTest, AnotherApiVersionShowsTheUpgradeScreenUntilARetrySucceeds) {
    runTask(state._bootstrap());
    server.admin(QStringLiteral("api-version"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("value"), QStringLiteral("2")}});
    // The server now reports version 2 against the client's 1. That ends the start-up with its own
    // flag instead of an error, so the banner and the upgrade screen are not both asked for.
    runTask(state._bootstrap());
    EXPECT_TRUE(state.apiMismatch());
    EXPECT_EQ(state.mismatchServerApiVersion(), 2);
    EXPECT_EQ(state.mismatchClientApiVersion(), 1);
    EXPECT_FALSE(state.hasError());
    EXPECT_FALSE(state.loading());

    // Removes the faked version, but the state only learns of it from the next start-up, which
    // must clear the mismatch flag itself.
    server.admin(QStringLiteral("reset"));
    runTask(state._bootstrap());
    EXPECT_FALSE(state.apiMismatch());
    EXPECT_FALSE(state.hasError()) << state.error().toStdString();
    EXPECT_FALSE(state.videos().isEmpty());
}

TEST_F(HomeScreenStateTest, PicksPageAdsOncePerPageAndOnlyFillsEmptyPlacements) {
    // The spy must exist before componentComplete, since the refresh belongs to the start-up and
    // may end before loading does.
    QSignalSpy refreshed(&context->services().ads(), &AdService::refreshFinished);
    state.componentComplete(); // subscribes to the ad store and starts up, as the view does
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.loading(); }, 30000));
    // QSignalSpy::wait only reports signals that arrive after it is called. If the refresh has
    // already finished, waiting would run into the timeout, so the count is checked first.
    ASSERT_TRUE(refreshed.count() > 0 || refreshed.wait(30000));
    // The pack arrived after the page: its ads fill the empty placements.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.posterAds().isEmpty(); }, 10000));
    EXPECT_LE(state.posterAds().size(), 5);
    EXPECT_LE(state.bannerAds().size(), 2);
    EXPECT_FALSE(state.bannerAds().isEmpty());

    const QList<AdItem> posters = state.posterAds();
    const QList<AdItem> banners = state.bannerAds();
    testing_support::NotifyWatch changes(state);
    // Runs both ways into the ad selection while the placements are filled. Picking again on
    // either path would change the lists or announce a change, and the checks below would catch
    // it.
    for (int i = 0; i < 5; ++i) {
        state._onAdsChanged();
        state._selectPageAds();
    }
    EXPECT_EQ(state.posterAds(), posters);
    EXPECT_EQ(state.bannerAds(), banners);
    EXPECT_EQ(changes.count(), 0); // nothing changed, nothing rebuilt

    // A portrait source gets banners but no poster ads.
    runTask(state._changeSource(QStringLiteral("videov")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.bannerAds().isEmpty(); }, 10000));
    state._onAdsChanged();
    EXPECT_TRUE(state.portraitSource());
    EXPECT_TRUE(state.posterAds().isEmpty());
    EXPECT_TRUE(state.grid()->portrait());
    // The grid holds exactly as many cells as there are titles, so neither ads nor room kept for
    // them are mixed in for a portrait source.
    EXPECT_EQ(state.grid()->count(), state.videos().size());
}

// The titles a first start shows do not move when the source's first ad pack arrives after them:
// its ads take the room kept for them; a pack that never comes frees that room, and a source that
// names no pack keeps none.
TEST_F(HomeScreenStateTest, AFirstPackArrivingLateTakesTheRoomKeptForIt) {
    enum class Pack { arrives, fails, none };
    // Each pass has a new profile and context but shares the fixture's server, so the faults of
    // the pass before must be reset first. The trace prints the pass as a number: 0 arrives, 1
    // fails, 2 none.
    for (const Pack pack : {Pack::arrives, Pack::fails, Pack::none}) {
        SCOPED_TRACE(int(pack));
        server.admin(QStringLiteral("reset"));
        // The ad pack and its pictures come from the media host, well after the titles.
        server.admin(QStringLiteral("slow"),
                     {{QStringLiteral("target"), QStringLiteral("media")}, {QStringLiteral("ms"), QStringLiteral("1500")}});
        // Added to the delay, not in place of it: the refresh must still be running when the
        // titles appear, or the later check that it has not finished would stop the test.
        if (pack == Pack::fails)
            server.admin(QStringLiteral("error"), {{QStringLiteral("target"), QStringLiteral("media")},
                                                   {QStringLiteral("status"), QStringLiteral("503")}});
        if (pack == Pack::none)
            server.admin(QStringLiteral("config"), {{QStringLiteral("ads_token"), QStringLiteral("null")}});
        // A profile without stored data is what makes this a first start; reusing the one from an
        // earlier pass could bring along its ad pack. It is declared before the context and the
        // screen, so it is destroyed after them.
        testing_support::TempProfile fresh;
        auto firstStart = AppContext::create(
            fresh.paths(), {.builtinApiLists = QStringList{server.directory(0)}, .launcher = [](const QUrl&) { return true; }});
        AdService& ads = firstStart->services().ads();
        HomeScreenState home;
        home.setServices(&firstStart->services());
        VideoGridModel& grid = *home.grid();
        grid.setAvailableWidth(1000); // 4 columns
        // Lists the positions of titles in the grid's flat list of entries. These are cell
        // indexes, not visual rows: with 4 columns, index 4 is the first cell of the second row.
        const auto titleRows = [&] {
            QList<int> rows;
            for (qsizetype row = 0; row < grid.entries().size(); ++row)
                if (std::holds_alternative<VideoSummary>(grid.entries()[row]))
                    rows.append(int(row));
            return rows;
        };
        // Lists the cells that hold a placeholder. A placeholder is stored as an AdItem too, so
        // the type alone does not tell it from a real ad and isReserved has to decide.
        const auto reservedRows = [&] {
            QList<int> rows;
            for (qsizetype row = 0; row < grid.entries().size(); ++row)
                if (const AdItem* ad = std::get_if<AdItem>(&grid.entries()[row]); ad && VideoGridModel::isReserved(*ad))
                    rows.append(int(row));
            return rows;
        };
        QSignalSpy refreshed(&ads, &AdService::refreshFinished);
        home.componentComplete();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !home.loading(); }, 30000));
        const qsizetype titles = home.videos().size();
        ASSERT_GE(titles, 15);
        if (pack == Pack::none) {
            EXPECT_FALSE(home.awaitingAds());
            EXPECT_FALSE(home.showBanners());
            EXPECT_EQ(grid.count(), titles);
            // This pass leaves the loop body early, so it needs its own wait: its context is
            // destroyed at the end of the pass and must not have a refresh running. The fixture's
            // destructor only waits for the fixture's own services.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !ads.isRefreshing(); }, 30000));
            continue;
        }
        ASSERT_TRUE(refreshed.isEmpty()) << "the pack came before the titles: nothing was tried";
        EXPECT_TRUE(home.awaitingAds());
        EXPECT_TRUE(home.showBanners());
        EXPECT_TRUE(home.posterAds().isEmpty());
        // Room for two poster ads: after the first row, and before the last row.
        EXPECT_EQ(reservedRows(), (QList<int>{4, int(titles) - 4 + 1}));
        const QList<int> rowsBefore = titleRows();

        QSignalSpy awaitingChanges(&home, &HomeScreenState::awaitingAdsChanged);
        QSignalSpy bannerRoomChanges(&home, &HomeScreenState::showBannersChanged);
        // Waiting for a new signal is right here because the check above has shown that none has
        // arrived yet, and no events were processed in between.
        ASSERT_TRUE(refreshed.wait(30000));
        EXPECT_FALSE(home.awaitingAds());
        EXPECT_TRUE(reservedRows().isEmpty());
        EXPECT_EQ(awaitingChanges.count(), 1);
        if (pack == Pack::arrives) {
            EXPECT_TRUE(home.showBanners());
            ASSERT_EQ(home.posterAds().size(), 5);
            ASSERT_FALSE(home.bannerAds().isEmpty());
            // The ads took the kept cells; every title is where it was.
            EXPECT_EQ(titleRows(), rowsBefore);
            EXPECT_EQ(grid.entries()[4], GridEntry(home.posterAds()[0]));
            EXPECT_EQ(bannerRoomChanges.count(), 0);
        } else {
            EXPECT_FALSE(home.showBanners());
            EXPECT_EQ(titleRows().size(), titles);
            // With no pack, the kept cells disappear entirely: as many cells as titles means that
            // neither a placeholder nor an ad remains.
            EXPECT_EQ(grid.count(), titles);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ads.isRefreshing(); }, 30000));
    }
}

TEST_F(HomeScreenStateTest, PinsANodeAndClearsThePinForAutomaticOrUnlistedChoices) {
    runTask(state._bootstrap());
    const QString source = selected();
    const QList<ApiNode> nodes = context->endpoints().selectedNodes();
    ASSERT_GE(nodes.size(), 2);

    // The choice is an index into the selected source's nodes, so 1 pins nodes[1]. The pin has to
    // appear both in the state and in the endpoint manager, which keeps it per source.
    runTask(state._selectNode(1));
    EXPECT_EQ(state.manualNode(), nodes[1].url);
    EXPECT_EQ(context->endpoints().manualNode(source), nodes[1].url);
    EXPECT_FALSE(state.loading());

    // The next catalog request goes to the pinned node.
    QString listener;
    // The request log names a node by its listener, not by its address. The loops look for the
    // demo node with the pinned address and build the name from the source id and the node's
    // number, such as source.1.
    for (int demoSource = 0; demoSource < 4; ++demoSource) {
        for (int node = 0; node < 3; ++node) {
            if (server.nodeApi(demoSource, node) == nodes[1].url)
                listener = source + u'.' + QString::number(node);
        }
    }
    ASSERT_FALSE(listener.isEmpty()) << nodes[1].url.toStdString();
    const qint64 before = lastSeq();
    runTask(state._loadIndex());
    const auto requests = catalogRequests(source, before);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().second, listener);
    EXPECT_EQ(context->endpoints().currentNode(), nodes[1].url);

    for (const int choice : {-1, 7}) {
        // Pins again before each choice; otherwise the second round would start without a pin and
        // prove nothing. Here -1 is the automatic choice and 7 lies beyond the nodes on offer.
        runTask(state._selectNode(1));
        runTask(state._selectNode(choice));
        EXPECT_FALSE(state.manualNode().has_value()) << choice;
        EXPECT_FALSE(context->endpoints().manualNode(source).has_value()) << choice;
    }

    // The dialog starts on the pin; choosing the initial entry changes nothing.
    runTask(state._selectNode(0));
    ASSERT_TRUE(state.prepareNodeDialog());
    EXPECT_EQ(state.nodeInitialChoice(), 0);
    // One entry for the automatic choice plus at most three nodes: two nodes give 3 rows, five
    // nodes give 4.
    EXPECT_EQ(state.nodeChoices()->rowCount(), 1 + std::min<int>(3, int(nodes.size())));
    const qint64 unchanged = lastSeq();
    state.chooseNode(0);
    // Lets anything chooseNode may have started in the background reach the server before the
    // marker is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(lastSeq(), unchanged);
}

TEST_F(HomeScreenStateTest, ARequiredUpdateWaitsForItsDialogAndOpensTheDownloadPage) {
    // Both the latest and the minimum version are set far above the running one, so the update is
    // not just available but required.
    server.admin(QStringLiteral("config"), {{QStringLiteral("latest_version"), QStringLiteral("99.0.0")},
                                            {QStringLiteral("min_version"), QStringLiteral("99.0.0")},
                                            {QStringLiteral("force_update"), QStringLiteral("true")}});
    // The task is held and not run to its end here: it cannot finish while the dialog is open, and
    // runTask would wait for a close that only comes further down.
    auto startUp = state._bootstrap();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.requiredUpdateOpen(); }, 30000));
    EXPECT_TRUE(state.requiredUpdateBody().contains(QStringLiteral("最新版本：99.0.0")));
    EXPECT_EQ(state.requiredUpdateAction(), QStringLiteral("打开下载页"));
    EXPECT_TRUE(state.loading()); // start-up waits for the dialog
    EXPECT_TRUE(state.attention());
    EXPECT_EQ(state.statusText(), QStringLiteral("有新版可用"));

    // Closing the dialog lets the suspended start-up go on. It then opens the first download page
    // once and ends the loading state.
    state.closeRequiredUpdate();
    runTask(std::move(startUp));
    EXPECT_FALSE(state.requiredUpdateOpen());
    EXPECT_FALSE(state.loading());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), state.downloadPages().value(0));
}

TEST_F(HomeScreenStateTest, OpensOnlyWebAddresses) {
    // Covers empty and blank text, text that is no address, and schemes other than web ones. None
    // may reach the launcher, so the list stays empty until the https address, which arrives
    // without its surrounding spaces.
    for (const char* address :
         {"", "   ", "not an address", "ftp://example.org/file", "file:///etc/passwd", "javascript:alert(1)"})
        state.openExternal(QString::fromUtf8(address));
    EXPECT_TRUE(opened.isEmpty());
    state.openExternal(QStringLiteral("  https://example.org/page  "));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/page")));
}

TEST_F(HomeScreenStateTest, SearchFieldWidensOnlyInWideWindowsAndNarrowsWhenEmpty) {
    // The limit is 760: at 759 focus leaves the field narrow, at 760 it widens.
    state.searchFocusChanged(true, 759);
    EXPECT_FALSE(state.searchExpanded());
    state.searchFocusChanged(true, 760);
    EXPECT_TRUE(state.searchExpanded());
    state.setSearchText(QStringLiteral("  关键词 "));
    state.searchFocusChanged(false, 760);
    EXPECT_TRUE(state.searchExpanded()); // losing focus with text keeps the width
    state.clearSearch(false);
    EXPECT_TRUE(state.searchText().isEmpty());
    EXPECT_FALSE(state.searchExpanded());

    // Search does nothing while loading, then opens with the trimmed text.
    QSignalSpy searches(&state, &HomeScreenState::searchRequested);
    state.setSearchText(QStringLiteral("  关键词 "));
    // No start-up has run yet, so the state still counts as loading and the call is dropped. The
    // single signal expected after the second call shows that the first one was not queued for
    // later.
    state.openSearch();
    EXPECT_EQ(searches.count(), 0);
    runTask(state._bootstrap());
    state.openSearch();
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches[0][0].toString(), QStringLiteral("关键词"));
}

TEST_F(HomeScreenStateTest, DestinationsAndGlobalNavigation) {
    QSignalSpy closes(&state, &HomeScreenState::closeScreensRequested);
    state.selectWideDestination(4);
    EXPECT_EQ(state.destination(), 4);
    EXPECT_EQ(state.narrowIndex(), 0); // the bar has no history entry
    // The narrow bar counts its own entries: because it skips history, its entry 2 is destination
    // 3. The two numbers must not be mixed up when a destination is added.
    state.selectNarrowDestination(2);
    EXPECT_EQ(state.destination(), 3);
    state.selectWideDestination(5);
    EXPECT_EQ(state.destination(), 5);
    // An unknown destination leaves the current one as it is, yet the open screens are still asked
    // to close, as the count of one shows.
    state.globalNavigate(9);
    EXPECT_EQ(state.destination(), 5);
    EXPECT_EQ(closes.count(), 1);
    state.globalNavigate(1);
    EXPECT_EQ(state.destination(), 1);
}

TEST_F(HomeScreenStateTest, AStateClosedDuringStartUpChangesNothing) {
    // Slows the directory read so that the screen can be deleted while its start-up is still
    // waiting for that first step.
    server.admin(QStringLiteral("slow"), {{QStringLiteral("target"), QStringLiteral("dir.0")},
                                          {QStringLiteral("ms"), QStringLiteral("400")}});
    EndpointManager& endpoints = context->endpoints();
    AdService& ads = context->services().ads();
    QSignalSpy adRefreshes(&ads, &AdService::refreshFinished);
    // Created on the heap so that the test decides the moment it is destroyed; the fixture's own
    // state stays idle until the end.
    auto* closing = new HomeScreenState;
    closing->setServices(&context->services());
    closing->bootstrap();
    ASSERT_TRUE(endpoints.isRefreshing()); // its start-up waits for the directory
    // Marks the log at the moment of closing, so whatever is recorded later must be accounted for
    // below.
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
        // The dot is part of the prefix, so a source whose id merely begins with the same letters
        // is not counted.
        if (listener.startsWith(source + u'.') && action == u"ping")
            ++probes;
        else
            others.append(listener + u' ' + record[QStringLiteral("path")].toString() + u' ' + action);
    }
    // Exactly one probe per node: more would mean that the closed screen had chosen a node as
    // well. Everything that is neither a directory read nor such a probe is collected in others
    // with its path and action, so a failure names the stray request.
    EXPECT_EQ(probes, nodes.size());
    EXPECT_TRUE(others.isEmpty()) << others.join(u", ").toStdString();
    EXPECT_EQ(adRefreshes.count(), 0);

    // And a screen still shown starts up on those services as usual.
    runTask(state._bootstrap());
    EXPECT_FALSE(state.hasError()) << state.error().toStdString();
    EXPECT_FALSE(state.videos().isEmpty());
}

TEST_F(HomeScreenStateTest, LibraryPanesLoadRemoveAndClear) {
    runTask(state._bootstrap());
    const QList<VideoSummary> videos = state.videos();
    ASSERT_GE(videos.size(), 2);
    // The first entry has episode index 2, shown as episode 3, and 3725 s of 5400 s, shown as
    // 1:02:05 / 1:30:00. The second has 95 s, shown as 1:35, and a length of 0, for which the
    // subtitle leaves the total out.
    runTask(context->services().library().saveHistory(videos[0], 2, std::chrono::seconds(3725),
                                                      std::chrono::seconds(5400)));
    runTask(context->services().library().saveHistory(videos[1], 0, std::chrono::seconds(95),
                                                      std::chrono::seconds(0)));

    LibraryPaneState history;
    history.setServices(&context->services());
    history.setKind(LibraryPaneState::Kind::History);
    history.setSourceId(selected());
    // A pane counts as loading until its first reload, even though its services, kind and source
    // are already set.
    EXPECT_TRUE(history.loading());
    history._reload();
    EXPECT_FALSE(history.loading());
    ASSERT_EQ(history.count(), 2);
    EXPECT_EQ(history.entries()[0].subtitle, QStringLiteral("看到 1:35")); // newest first
    EXPECT_EQ(history.entries()[1].subtitle, QStringLiteral("第3集 · 看到 1:02:05 / 1:30:00"));
    QSignalSpy opens(&history, &LibraryPaneState::openRequested);
    // Opens the older entry, videos[0]. The signal's second argument must be the saved index 2 and
    // not the displayed number 3.
    history.open(1);
    ASSERT_EQ(opens.count(), 1);
    EXPECT_EQ(opens[0][1].toInt(), 2);

    // The count falls without another _reload call from the test, so removing and clearing update
    // the pane as well as the stored history.
    runTask(history._remove(videos[1]));
    EXPECT_EQ(history.count(), 1);
    runTask(history._clear());
    EXPECT_EQ(history.count(), 0);
    EXPECT_FALSE(history.canClear());

    // No kind is set here: the text for an empty favourites list shows that this is the default.
    // The pane is empty although history was written before, so the two kinds do not share
    // entries.
    LibraryPaneState favorites;
    favorites.setServices(&context->services());
    favorites.setSourceId(selected());
    favorites._reload();
    EXPECT_EQ(favorites.count(), 0);
    EXPECT_FALSE(favorites.canClear());
    EXPECT_EQ(favorites.emptyText(), QStringLiteral("暂无收藏"));
}
