// The search screen's and the filtered list's states driven without a window against a local
// catalog whose list and search pages each test shapes: queries and their clamps, failures and
// retries, page guards, overlapping loads, filter switches and the page ads.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/filtered_list/filtered_list_screen_state.h"
#include "screens/search/search_screen_state.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "support/test_catalog.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;
using testing_support::TestCatalog;
using Page = TestCatalog::Page;
using Query = TestCatalog::Query;

namespace {

// Shared fixture for both screens: each test gets a temporary profile and an AppContext whose
// single built-in API list is the local catalog's directory. A test shapes the catalog's replies,
// drives a screen state, then checks both the state and the queries the catalog recorded. The
// derived fixtures add the screen and an open() that starts it the way the view does.
class BrowsingStatesTest : public ::testing::Test {
protected:
    // The launcher stub reports success without opening anything, so no test can start an external
    // program.
    BrowsingStatesTest()
        : context(AppContext::create(profile.paths(), {.builtinApiLists = QStringList{catalog.directory()},
                                                       .launcher = [](const QUrl&) { return true; }})) {}

    // Runs after the constructors and before each test body. Without it no source is selected, and
    // headers would show the fallback name instead of "Source".
    void SetUp() override { runTask(context->endpoints().initialize()); }

    // The ad store with the catalog's pack downloaded.
    void loadAds() {
        // The catalog has to offer its pack before initialize() runs, since that call starts the
        // download.
        catalog.enableAds();
        AdService& ads = context->services().ads();
        // The spy is attached before initialize(), so a refresh that ends early is still recorded.
        QSignalSpy finished(&ads, &AdService::refreshFinished);
        runTask(ads.initialize());
        // Wait only while a refresh is running: wait() looks for a new signal, so after a finished
        // refresh it would sit out the full 20 seconds and fail.
        if (ads.isRefreshing()) {
            ASSERT_TRUE(finished.wait(20000));
        }
        // Proves the pack is usable. Later tests expect five posters on a page, so a thin store
        // should fail here and not there.
        ASSERT_EQ(ads.pick(AdGroup::poster, 5).size(), 5);
    }

    // Every list and search request answered with the same page.
    void answer(Page page) {
        // The page is captured by value because the handler stays in the catalog after this call
        // returns.
        catalog.setPages([page](const Query&) { return page; });
    }

    // Counts page queries since the test began, including the one sent by open(). Tests therefore
    // save the count first and compare against it; ad downloads are not part of it.
    qsizetype requests() { return qsizetype(catalog.pageQueries().size()); }
    // Needs at least one recorded query, as back() on an empty list is undefined. Returning by
    // value keeps the result valid when more requests arrive.
    Query lastQuery() { return catalog.pageQueries().back(); }

    // Grid entries are variants that mix videos and ads, so the ads are found by the type each
    // entry holds.
    static qsizetype adEntries(const VideoGridModel& grid) {
        return std::count_if(grid.entries().begin(), grid.entries().end(),
                             [](const GridEntry& entry) { return std::holds_alternative<AdItem>(entry); });
    }

    // Declaration order matters: the context's initializer reads the catalog's directory and the
    // profile's paths, so both must be built before it. Destruction runs in reverse, so the
    // context goes first.
    TestCatalog catalog;
    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
};

// ---- search ----

class SearchStateTest : public BrowsingStatesTest {
protected:
    // The base constructor has already built the context, so its services exist here, although
    // endpoints are initialized later in SetUp().
    SearchStateTest() { search.setServices(&context->services()); }

    // Starts the screen as the view does and waits for its first page.
    void open(const QString& keyword) {
        // The keyword must be in place before componentComplete(), which starts the first search
        // from it.
        search.setInitialKeyword(keyword);
        search.componentComplete();
        // Runs the event loop until loading ends. That says nothing about success, so each test
        // checks the results or the error itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !search.loading(); }, 20000));
    }

    // Belongs to the derived fixture, so it is destroyed before the context whose services it
    // points to.
    SearchScreenState search;
};

TEST_F(SearchStateTest, ABlankKeywordSendsNothingAndWaitsForInput) {
    // With ads available, the empty ad lists below show that the screen withholds them, not that
    // the store has none.
    loadAds();
    // A profile whose directories were never read has no selected source.
    testing_support::TempProfile freshProfile;
    // Uses the same catalog, but its endpoints are not initialized, so the header has no source
    // name and falls back to the general wording of the third case.
    const auto fresh =
        AppContext::create(freshProfile.paths(), {.builtinApiLists = QStringList{catalog.directory()},
                                                  .launcher = [](const QUrl&) { return true; }});
    const struct {
        QString keyword;
        AppServices* services;
        QString header;
    } cases[] = {
        {QString(), &context->services(), QStringLiteral("输入关键词搜索 · Source")},
        {QStringLiteral("  \t "), &context->services(), QStringLiteral("输入关键词搜索 · Source")},
        {QString(), &fresh->services(), QStringLiteral("输入关键词搜索 · 当前数据源")},
    };
    for (const auto& c : cases) {
        // A new state for each case, so no keyword or header carries over from the one before.
        SearchScreenState idle;
        idle.setServices(c.services);
        idle.setInitialKeyword(c.keyword);
        idle.componentComplete();
        EXPECT_FALSE(idle.loading()); // at once, nothing to wait for
        EXPECT_EQ(idle.headerText(), c.header);
        EXPECT_EQ(idle.empty(), SearchScreenState::Empty::NoKeyword);
        EXPECT_EQ(idle.emptyText(), QStringLiteral("在上方输入片名或关键词"));
        EXPECT_TRUE(idle.posterAds().isEmpty());
        EXPECT_TRUE(idle.bannerAds().isEmpty());
        EXPECT_FALSE(idle.showBanners());

        // Submitting a blank field does nothing either.
        idle.setSearchText(QStringLiteral("   "));
        runTask(idle.runSearch());
        EXPECT_TRUE(idle.keyword().isEmpty());
    }
    // An absolute zero is right here because this test does not call open() with a real keyword.
    EXPECT_EQ(requests(), 0);
}

TEST_F(SearchStateTest, ClampsPagesAndCountsWhatTheServerSends) {
    // One server reply with the page asked for, the page that must go out, and the values the
    // screen must report afterwards.
    struct Case {
        Page reply;
        int requested;
        int sentPage, page, pageCount, total;
        QString header;
    };
    // The limits are 20 pages of 55 results, so 35 pages and a total of 5000 become 20 and 20 × 55
    // = 1100. A total of 0 with 7 items stays 0, but the header shows 7. A reported page 0 becomes
    // 1. A request for page 25 goes out as 20, and a reported page 99 also becomes 20, while the
    // total of 90 is under the limit and stays.
    const Case cases[] = {
        {{.items = 55, .page = 3, .pageCount = 35, .total = 5000, .status = 200},
         3,
         3,
         3,
         20,
         1100,
         QStringLiteral("“星” · Source · 1100 条结果")},
        {{.items = 7, .page = 1, .pageCount = 1, .total = 0, .status = 200},
         1,
         1,
         1,
         1,
         0,
         QStringLiteral("“星” · Source · 7 条结果")},
        {{.items = 3, .page = 0, .pageCount = 2, .total = 60, .status = 200},
         1,
         1,
         1,
         2,
         60,
         QStringLiteral("“星” · Source · 60 条结果")},
        {{.items = 3, .page = 99, .pageCount = 30, .total = 90, .status = 200},
         25,
         20,
         20,
         20,
         90,
         QStringLiteral("“星” · Source · 90 条结果")},
    };
    // The spaces around the keyword must be gone from both the query and the header.
    open(QStringLiteral("  星 "));
    for (const Case& c : cases) {
        answer(c.reply);
        // loadPage() clamps to the fixed limit, not to the known page count: the last case follows
        // a reply with 2 pages, yet still sends page 20.
        runTask(search.loadPage(c.requested));
        EXPECT_EQ(lastQuery().at("q"), "星");
        EXPECT_EQ(lastQuery().at("page"), std::to_string(c.sentPage));
        EXPECT_EQ(search.results().size(), c.reply.items);
        EXPECT_EQ(search.page(), c.page);
        EXPECT_EQ(search.pageCount(), c.pageCount);
        EXPECT_EQ(search.total(), c.total);
        EXPECT_EQ(search.headerText(), c.header);
        // The page size belongs to the query and must not follow the number of items received,
        // which is 3 or 7 in some cases.
        EXPECT_EQ(search.query().pageSize, 55);
        EXPECT_FALSE(search.loading());
    }
}

TEST_F(SearchStateTest, AFailedPageKeepsTheResultsAndRetriesTheSamePage) {
    // Page 2 fails with a 503 while other pages succeed, so the first load fills the list and the
    // page change breaks.
    catalog.setPages([](const Query& query) {
        return query.at("page") == "2"
                   ? Page{.items = 0, .page = 1, .pageCount = 0, .total = 0, .status = 503}
                   : Page{.items = 10, .page = 1, .pageCount = 3, .total = 30, .status = 200};
    });
    open(QStringLiteral("海"));
    // A copy, so the check after the failure compares against the old results and not against the
    // live list.
    const QList<VideoSummary> first = search.results();
    ASSERT_EQ(first.size(), 10);

    runTask(search.turnToPage(2));
    EXPECT_TRUE(search.hasError());
    EXPECT_EQ(search.results(), first);
    EXPECT_EQ(search.total(), 30);
    EXPECT_FALSE(search.loading());

    answer({.items = 4, .page = 2, .pageCount = 3, .total = 30, .status = 200});
    // retry() is not awaited, so the test polls loading(). This relies on loading being set before
    // retry() returns; otherwise the wait would pass at once.
    search.retry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !search.loading(); }, 20000));
    // The retry repeats the page that failed, not page 1, whose results are still on show.
    EXPECT_EQ(lastQuery().at("page"), "2");
    EXPECT_FALSE(search.hasError());
    EXPECT_EQ(search.page(), 2);
    EXPECT_EQ(search.results().size(), 4);
}

TEST_F(SearchStateTest, PageChangesAndSubmitsAreGuarded) {
    answer({.items = 10, .page = 1, .pageCount = 3, .total = 30, .status = 200});
    open(QStringLiteral("海"));
    const qsizetype before = requests();
    // With 3 pages the valid range is 1 to 3, so 0, -1 and 4 must be dropped without a request.
    // Unlike loadPage(), turnToPage() rejects such pages instead of clamping them.
    for (int page : {0, -1, 4})
        runTask(search.turnToPage(page));
    EXPECT_EQ(requests(), before);

    // While a page loads, neither another page nor a submit starts a request.
    catalog.hold("page", "3");
    // The request starts with the call, before the task is awaited, which is why loading() is
    // already true on the next line. The held reply keeps it that way.
    auto loading = search.turnToPage(3);
    ASSERT_TRUE(search.loading());
    // Editing the field changes only the text for the next submit; the keyword of the running
    // search stays, as the check after the load confirms.
    search.setSearchText(QStringLiteral("山"));
    runTask(search.turnToPage(2));
    runTask(search.runSearch());
    catalog.release();
    // Awaited only after release(), since the task cannot finish while its reply is held.
    runTask(std::move(loading));
    // Exactly one more request, the one for page 3. If either guarded call had got through, the
    // count would be higher.
    EXPECT_EQ(requests(), before + 1);
    EXPECT_EQ(search.keyword(), QStringLiteral("海"));

    // A page change keeps the query's keyword; a submit takes the field's and starts at page 1.
    runTask(search.turnToPage(2));
    EXPECT_EQ(lastQuery().at("q"), "海");
    runTask(search.runSearch());
    EXPECT_EQ(lastQuery().at("q"), "山");
    EXPECT_EQ(lastQuery().at("page"), "1");
    EXPECT_EQ(search.keyword(), QStringLiteral("山"));
}

TEST_F(SearchStateTest, PageAdsOnlyOverResults) {
    loadAds();
    answer({.items = 0, .page = 1, .pageCount = 0, .total = 0, .status = 200});
    open(QStringLiteral("无"));
    EXPECT_TRUE(search.posterAds().isEmpty());
    EXPECT_FALSE(search.showBanners());
    EXPECT_EQ(search.headerText(), QStringLiteral("“无” · Source · 0 条结果"));
    EXPECT_EQ(search.empty(), SearchScreenState::Empty::NoResults);
    EXPECT_EQ(search.emptyText(), QStringLiteral("没有找到与“无”相关的视频"));

    answer({.items = 20, .page = 1, .pageCount = 1, .total = 20, .status = 200});
    search.setSearchText(QStringLiteral("有"));
    runTask(search.runSearch());
    EXPECT_EQ(search.empty(), SearchScreenState::Empty::None);
    EXPECT_TRUE(search.emptyText().isEmpty());
    // Five posters and two banners are picked once the page has results. With 20 videos the grid
    // takes all five posters, whereas the filtered list's page of 14 takes three.
    EXPECT_EQ(search.posterAds().size(), 5);
    EXPECT_EQ(search.bannerAds().size(), 2);
    EXPECT_TRUE(search.showBanners());
    // No view sizes the grid in this test, so it gets a width by hand before its entries are
    // counted.
    search.grid()->setAvailableWidth(1000);
    EXPECT_EQ(adEntries(*search.grid()), 5);

    // Ad store notices keep the page's picks.
    const QList<AdItem> posters = search.posterAds();
    QSignalSpy changes(&search, &SearchScreenState::bannerAdsChanged);
    // Raises the store's notice directly, with the pack unchanged. Reacting with a new pick could
    // swap ads under the user, so the posters must stay equal and no banner change may be
    // signalled.
    Q_EMIT context->services().ads().adsChanged();
    EXPECT_EQ(search.posterAds(), posters);
    EXPECT_EQ(changes.count(), 0);
}

// ---- filtered list ----

class FilteredListStateTest : public BrowsingStatesTest {
protected:
    // A list opened as the view opens it, with its first load done.
    std::unique_ptr<FilteredListScreenState> open(const QString& kind, const QString& value) {
        // Returned by pointer so that the caller owns the list. The checks here use EXPECT because
        // gtest's ASSERT macros work only in functions returning void.
        auto list = std::make_unique<FilteredListScreenState>();
        list->setServices(&context->services());
        // Kind and value must both be set before componentComplete(), which sends the first
        // request with them.
        list->setFilterKind(kind);
        list->setFilterValue(value);
        list->componentComplete();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->loading(); }, 20000));
        return list;
    }
};

TEST_F(FilteredListStateTest, SendsOnlyTheFilterOfItsKind) {
    struct Case {
        QString kind, value, title;
        std::string param;
    };
    // The kind doubles as the name of the query parameter, while the title uses its display label.
    const Case cases[] = {
        {QStringLiteral("year"), QStringLiteral("2023"), QStringLiteral("年份 · 2023"), "year"},
        {QStringLiteral("area"), QStringLiteral("日本"), QStringLiteral("地区 · 日本"), "area"},
        {QStringLiteral("class"), QStringLiteral("动作"), QStringLiteral("分类 · 动作"), "class"},
    };
    answer({.items = 30, .page = 1, .pageCount = 2, .total = 48, .status = 200});
    for (const Case& c : cases) {
        const auto list = open(c.kind, c.value);
        const Query query = lastQuery();
        EXPECT_EQ(query.at(c.param), c.value.toStdString());
        // Each kind must appear once under its own name, and the others must be absent, including
        // "type", which no case uses.
        for (const char* other : {"year", "area", "class", "type"})
            EXPECT_EQ(query.count(other), other == c.param ? 1U : 0U) << other;
        EXPECT_EQ(list->title(), c.title);
        // The text shows the server's total of 48, not the 30 items on this page.
        EXPECT_EQ(list->totalText(), QStringLiteral("48 条"));
        EXPECT_EQ(list->body(), FilteredListScreenState::List);
        EXPECT_EQ(list->bannerPlacement(),
                  QStringLiteral("client://filter/") + c.kind + QStringLiteral("/banner"));
    }
}

TEST_F(FilteredListStateTest, MixesAtMostThreePosterAdsIntoAShortPage) {
    loadAds();
    answer({.items = 14, .page = 1, .pageCount = 1, .total = 14, .status = 200});
    const auto list = open(QStringLiteral("year"), QStringLiteral("2023"));
    list->grid()->setAvailableWidth(1000);
    EXPECT_EQ(list->posterAds().size(), 5);
    EXPECT_EQ(list->bannerAds().size(), 2);
    EXPECT_TRUE(list->showBanners());
    // The state still holds five picks, but a page of 14 videos takes only three of them, giving
    // 14 + 3 = 17 entries.
    EXPECT_EQ(adEntries(*list->grid()), 3);
    EXPECT_EQ(list->grid()->count(), 17);
}

TEST_F(FilteredListStateTest, AnEmptyPageShowsNoAdsAndTheServersTotal) {
    loadAds();
    answer({.items = 0, .page = 1, .pageCount = 0, .total = 0, .status = 200});
    const auto list = open(QStringLiteral("area"), QStringLiteral("冰岛"));
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(list->body(), FilteredListScreenState::List); // with "暂无内容"
    EXPECT_EQ(list->totalText(), QStringLiteral("0 条"));
    EXPECT_FALSE(list->showBanners());
    // A store notice must not bring ads onto a page without videos.
    Q_EMIT context->services().ads().adsChanged();
    EXPECT_TRUE(list->posterAds().isEmpty());
}

TEST_F(FilteredListStateTest, AFailureShowsItsTextOnlyWhenNothingIsShown) {
    answer({.items = 0, .page = 1, .pageCount = 0, .total = 0, .status = 503});
    auto list = open(QStringLiteral("year"), QStringLiteral("2023"));
    EXPECT_EQ(list->body(), FilteredListScreenState::ErrorText);
    EXPECT_FALSE(list->error().isEmpty());

    answer({.items = 24, .page = 1, .pageCount = 3, .total = 60, .status = 200});
    // A later success replaces the error text with the list, with no need to create the screen
    // again.
    runTask(list->loadPage(1));
    EXPECT_EQ(list->body(), FilteredListScreenState::List);
    answer({.items = 0, .page = 1, .pageCount = 0, .total = 0, .status = 503});
    // This failure comes with 24 videos on show, so the list, its items and page 1 all stay; only
    // the loading state ends.
    runTask(list->loadPage(2));
    EXPECT_EQ(list->body(), FilteredListScreenState::List);
    EXPECT_EQ(list->videos().size(), 24);
    EXPECT_EQ(list->page(), 1);
    EXPECT_FALSE(list->loading());
}

TEST_F(FilteredListStateTest, OnlyTheLatestOfOverlappingLoadsApplies) {
    // The first load (year 2023) is held back or the switch's (area 日本) is: either way the
    // switch's page is what stays, and loading ends only with it.
    catalog.setPages([](const Query& query) {
        return query.count("area") ? Page{.items = 5, .page = 1, .pageCount = 1, .total = 5, .status = 200}
                                   : Page{.items = 9, .page = 1, .pageCount = 1, .total = 9, .status = 200};
    });
    for (const bool holdFirst : {true, false}) {
        SCOPED_TRACE(holdFirst);
        // A new list each round, so the load serial starts afresh. componentComplete() is left out
        // because its initial load would add to the serial.
        auto list = std::make_unique<FilteredListScreenState>();
        list->setServices(&context->services());
        list->setFilterKind(QStringLiteral("year"));
        list->setFilterValue(QStringLiteral("2023"));
        // The hold has to be set before loadPage(), which sends its request straight away.
        if (holdFirst)
            catalog.hold("year", "2023");
        else
            catalog.hold("area", "日本");
        // Both loads are started before either is awaited, which is what makes them overlap.
        auto first = list->loadPage(1);
        auto second = list->switchFilter(QStringLiteral("area"), QStringLiteral("日本"));
        if (holdFirst) {
            runTask(std::move(second));
            EXPECT_FALSE(list->loading());
            // The year reply now arrives after the area page is shown, and its 9 videos must be
            // discarded in favour of the 5.
            catalog.release();
            runTask(std::move(first));
        } else {
            runTask(std::move(first));
            EXPECT_TRUE(list->loading()); // the overtaken load ended nothing
            EXPECT_TRUE(list->videos().isEmpty());
            catalog.release();
            runTask(std::move(second));
        }
        EXPECT_EQ(list->videos().size(), 5);
        EXPECT_EQ(list->title(), QStringLiteral("地区 · 日本"));
        EXPECT_FALSE(list->loading());
        // The serial rises with each load started: 1 for the year, 2 for the switch. The late or
        // overtaken reply must not raise it.
        EXPECT_EQ(list->loadSerial(), 2);
    }
}

TEST_F(FilteredListStateTest, SwitchesToAGoodFilterInPlaceAndIgnoresABadOne) {
    answer({.items = 30, .page = 2, .pageCount = 3, .total = 70, .status = 200});
    const auto list = open(QStringLiteral("year"), QStringLiteral("2023"));
    runTask(list->loadPage(2));
    const qsizetype before = requests();
    // An unknown kind, a blank value and an empty kind: each must leave the request count, title
    // and page untouched.
    const QList<QPair<QString, QString>> bad = {
        {QStringLiteral("genre"), QStringLiteral("动作")},
        {QStringLiteral("area"), QStringLiteral("   ")},
        {QString(), QStringLiteral("日本")},
    };
    for (const auto& [kind, value] : bad)
        runTask(list->switchFilter(kind, value));
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(list->title(), QStringLiteral("年份 · 2023"));
    EXPECT_EQ(list->page(), 2);

    // Attached after the earlier loads, so only scroll requests caused by the switch are counted.
    QSignalSpy scrolls(list.get(), &FilteredListScreenState::scrollToTopRequested);
    answer({.items = 12, .page = 1, .pageCount = 1, .total = 12, .status = 200});
    // Kind and value are both trimmed, so the query carries "area" with the bare value, and the
    // list restarts at page 1.
    runTask(list->switchFilter(QStringLiteral(" area "), QStringLiteral(" 日本 ")));
    EXPECT_EQ(lastQuery().at("area"), "日本");
    EXPECT_EQ(lastQuery().at("page"), "1");
    EXPECT_EQ(list->title(), QStringLiteral("地区 · 日本"));
    EXPECT_TRUE(list->filtered());
    EXPECT_EQ(list->page(), 1);
    EXPECT_EQ(list->videos().size(), 12);
    EXPECT_GE(scrolls.count(), 1);
}

TEST_F(FilteredListStateTest, RemovingTheFilterListsTheWholeCatalogInPlace) {
    answer({.items = 30, .page = 2, .pageCount = 3, .total = 70, .status = 200});
    const auto list = open(QStringLiteral("year"), QStringLiteral("2023"));
    runTask(list->loadPage(2));
    // The total of 200 differs from the earlier 70, so the check below shows that the unfiltered
    // reply was applied. This reply also answers the class switch at the end.
    answer({.items = 24, .page = 1, .pageCount = 9, .total = 200, .status = 200});
    runTask(list->removeFilter());
    const Query query = lastQuery();
    for (const char* filter : {"year", "area", "class", "type"})
        EXPECT_EQ(query.count(filter), 0U) << filter;
    EXPECT_EQ(query.at("page"), "1");
    EXPECT_FALSE(list->filtered());
    EXPECT_EQ(list->title(), QStringLiteral("全部视频"));
    EXPECT_EQ(list->total(), 200);
    // Without a filter, "all" takes the place of the kind in the banner placement.
    EXPECT_EQ(list->bannerPlacement(), QStringLiteral("client://filter/all/banner"));

    // Nothing left to remove; a chip of a title opened from here narrows the list again.
    const qsizetype before = requests();
    runTask(list->removeFilter());
    EXPECT_EQ(requests(), before);
    runTask(list->switchFilter(QStringLiteral("class"), QStringLiteral("动作")));
    EXPECT_EQ(list->title(), QStringLiteral("分类 · 动作"));
}

} // namespace
