// The home screen's source and node driven without a window against the demo catalog service:
// changing the source, following a selection made elsewhere, portrait sources, and pinning a node.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/home/catalog_page_loader.h"
#include "screens/home/source_switcher.h"
#include "screens/home/startup_sequence.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/streaming_api.h"
#include "support/demo_harness.h"
#include "support/notify_watch.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

// Checks changing the source and pinning a node by looking at three places: the switcher's own
// properties, the endpoint manager's selection and the demo server's request log. The fixture
// connects a switcher, a catalog loader and a start-up sequence to the services of one app
// context, whose only directory is the demo server's. A typical test runs the start-up to its end,
// because the switcher needs a selected source and a loaded catalog, then runs one switcher
// operation and compares states. The last test calls the static dialog rules directly and needs no
// server.
class SourceSwitcherTest : public ::testing::Test {
protected:
    SourceSwitcherTest()
        : context(AppContext::create(profile.paths(), {.builtinApiLists = QStringList{server.directory(0)},
                                                       .launcher = [](const QUrl&) { return true; }}))
        , startup(catalog)
        , sources(catalog, startup) {
        catalog.setServices(&context->services());
        startup.setServices(&context->services());
        sources.setServices(&context->services());
        sources.subscribe(); // as the screen does: the selector follows the endpoint manager
    }

    // An ad refresh still running would outlive the services it works for.
    ~SourceSwitcherTest() override {
        // The wait stands in the destructor body because the members are still alive there, and it
        // runs the event loop so that the refresh can finish. EXPECT is used since a fatal
        // assertion cannot return out of a destructor.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
    }

    // Gives an empty string when nothing is selected, so a comparison with a real id fails instead
    // of throwing.
    QString selected() const { return context->endpoints().selectedSourceId().value_or(QString()); }

    // Serves as a mark in the server's request log: equal values before and after a call mean that
    // no request arrived between them. This relies on the admin query itself not moving the
    // number. The limit is 0 because only the counter is read, not the records.
    qint64 lastSeq() const {
        return server.admin(QStringLiteral("requests"), {{QStringLiteral("limit"), QStringLiteral("0")}})
            .value(QStringLiteral("last_seq"))
            .toInteger();
    }

    // The catalog requests ("ac" values, probes left out) a source's nodes received after seq, and
    // the listener that answered each.
    QList<QPair<QString, QString>> catalogRequests(const QString& source, qint64 since = 0) const {
        const QJsonArray records =
            server
                .admin(QStringLiteral("requests"), {{QStringLiteral("listener"), source},
                                                    {QStringLiteral("since"), QString::number(since)},
                                                    {QStringLiteral("limit"), QStringLiteral("1000")}})
                .value(QStringLiteral("requests"))
                .toArray();
        QList<QPair<QString, QString>> requests;
        for (const auto& record : records) {
            // A missing "query" or "ac" gives an empty string rather than an error, so a request
            // without an action stays in the result with an empty name.
            const QString action = record[QStringLiteral("query")][QStringLiteral("ac")].toString();
            if (action != u"ping")
                requests.append({action, record[QStringLiteral("listener")].toString()});
        }
        return requests;
    }

    // The order of these members matters. The server and the profile come first because the
    // context is built from them, and the catalog comes before the two objects that take it in
    // their constructors. Destruction runs backwards, so the screen objects go before the context
    // whose services they use, and the server goes last.
    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    CatalogPageLoader catalog;
    StartupSequence startup;
    SourceSwitcher sources;
};

} // namespace

TEST_F(SourceSwitcherTest, ChangesTheSourceAndIgnoresTheSelectedOne) {
    runTask(startup.startUp());
    const QString first = selected();
    EXPECT_EQ(sources.selectedSourceIdText(), first);
    EXPECT_GE(sources.selectedSourceIndex(), 0);
    EXPECT_EQ(sources.sourceNames().size(), context->endpoints().sources().size());
    QSignalSpy changed(&sources, &SourceSwitcher::sourceChanged);

    // The source already selected: no request, no loading. (The start-up's ad refresh goes on by
    // itself after the start-up; its requests are not this call's.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
    // The watches and the log mark are set up only after the start-up and its ad refresh are over,
    // so whatever they record belongs to the switchSource call.
    testing_support::NotifyWatch sourceChanges(sources);
    testing_support::NotifyWatch pageChanges(catalog);
    const qint64 before = lastSeq();
    runTask(sources.switchSource(first));
    EXPECT_EQ(sourceChanges.count() + pageChanges.count(), 0);
    EXPECT_EQ(lastSeq(), before);
    EXPECT_EQ(changed.count(), 0);

    QString other;
    // The loop does not stop at the first match, so the last suitable source wins. "videov" is
    // left out because it is a portrait source, which other tests cover.
    for (const StreamingSource& source : context->endpoints().sources()) {
        if (source.id != first && source.id != u"videov")
            other = source.id;
    }
    ASSERT_FALSE(other.isEmpty());
    runTask(sources.switchSource(other));

    EXPECT_EQ(selected(), other);
    EXPECT_EQ(sources.selectedSourceIdText(), other);
    // The spy has been counting since before the call with the selected source, so exactly 1
    // covers both calls: none for the first and one for the real change.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_GT(sourceChanges.count(), 0);
    EXPECT_GT(pageChanges.count(), 0);
    // A source change moves many properties; none is announced without moving.
    EXPECT_EQ(sourceChanges.unchangedAnnouncements(), QStringList());
    EXPECT_EQ(pageChanges.unchangedAnnouncements(), QStringList());
    EXPECT_FALSE(catalog.loading());
    EXPECT_FALSE(catalog.hasError()) << catalog.error().toStdString();
    // An empty list would let the loop below pass without checking a single video.
    ASSERT_FALSE(catalog.videos().isEmpty());
    for (const VideoSummary& video : catalog.videos())
        EXPECT_EQ(video.source, other);
    QStringList actions;
    // With since left at 0 this reads the source's log from its start. Only the presence of
    // "index" is checked, not its position.
    for (const auto& [action, listener] : catalogRequests(other))
        actions.append(action);
    EXPECT_TRUE(actions.contains(QStringLiteral("index")));
}

TEST_F(SourceSwitcherTest, FollowsASelectionMadeElsewhere) {
    runTask(startup.startUp());
    QSignalSpy follows(&sources, &SourceSwitcher::selectedSourceIdChanged);
    // The selection goes straight to the endpoint manager and bypasses switchSource, so the
    // switcher can learn of it only through the subscription made in the fixture.
    runTask(context->endpoints().selectSource(QStringLiteral("videov")));
    EXPECT_GE(follows.count(), 1);
    EXPECT_EQ(sources.selectedSourceIdText(), QStringLiteral("videov"));
    EXPECT_TRUE(sources.portraitSource());
    EXPECT_TRUE(catalog.grid()->portrait());
}

TEST_F(SourceSwitcherTest, AnUnknownSourceShowsTheBannerWithAnEmptyGrid) {
    runTask(startup.startUp());
    // The start-up comes first so that the failed switch has a loaded page to clear; videos of the
    // previous source must not stay under the error.
    runTask(sources.switchSource(QStringLiteral("nosuch")));
    EXPECT_TRUE(catalog.error().contains(QStringLiteral("Unknown source: nosuch")))
        << catalog.error().toStdString();
    EXPECT_TRUE(catalog.videos().isEmpty());
    EXPECT_FALSE(catalog.hasActiveCategory());
    EXPECT_FALSE(catalog.loading());
}

TEST_F(SourceSwitcherTest, APortraitSourceGetsBannersButNoPosterAds) {
    // The fixture subscribes only the switcher. Here the catalog must follow the ad service too,
    // and it does so before the start-up sets off the ad refresh.
    catalog.subscribe();
    runTask(startup.startUp());
    runTask(sources.switchSource(QStringLiteral("videov")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catalog.bannerAds().isEmpty(); }, 10000));
    // Announcing the ads again once banners are there makes the subscribed catalog handle them
    // with the portrait source in place. Poster ads must still be absent, and the grid count
    // equals the video count, so no cell is added for an ad.
    Q_EMIT context->services().ads().adsChanged();
    EXPECT_TRUE(sources.portraitSource());
    EXPECT_TRUE(catalog.posterAds().isEmpty());
    EXPECT_TRUE(catalog.grid()->portrait());
    EXPECT_EQ(catalog.grid()->count(), catalog.videos().size());
}

TEST_F(SourceSwitcherTest, PinsANodeAndClearsThePinForAutomaticOrUnlistedChoices) {
    runTask(startup.startUp());
    const QString source = selected();
    const QList<ApiNode> nodes = context->endpoints().selectedNodes();
    ASSERT_GE(nodes.size(), 2);

    // The index counts from 0, so 1 pins the second node. The pin must show both in the switcher
    // and in the endpoint manager, which keeps it per source.
    runTask(sources.pinNode(1));
    EXPECT_EQ(sources.manualNode(), nodes[1].url);
    EXPECT_EQ(context->endpoints().manualNode(source), nodes[1].url);
    EXPECT_FALSE(catalog.loading());

    // The next catalog request goes to the pinned node.
    QString listener;
    for (int demoSource = 0; demoSource < 4; ++demoSource) {
        for (int node = 0; node < 3; ++node) {
            // Finds the server's own number for the pinned address, as the order of the client's
            // node list need not match it. If the address is that of node 2, the listener is the
            // source id followed by ".2".
            if (server.nodeApi(demoSource, node) == nodes[1].url)
                listener = source + u'.' + QString::number(node);
        }
    }
    ASSERT_FALSE(listener.isEmpty()) << nodes[1].url.toStdString();
    const qint64 before = lastSeq();
    runTask(catalog.loadIndex());
    const auto requests = catalogRequests(source, before);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.last().second, listener);
    EXPECT_EQ(context->endpoints().currentNode(), nodes[1].url);

    for (const int choice : {-1, 7}) {
        // Pinning again in each round gives the next choice something to clear; otherwise the
        // round with 7 would pass merely because -1 had already removed the pin.
        runTask(sources.pinNode(1));
        runTask(sources.pinNode(choice));
        EXPECT_FALSE(sources.manualNode().has_value()) << choice;
        EXPECT_FALSE(context->endpoints().manualNode(source).has_value()) << choice;
    }

    // The dialog starts on the pin; choosing the initial entry changes nothing.
    runTask(sources.pinNode(0));
    ASSERT_TRUE(sources.prepareNodeDialog());
    EXPECT_EQ(sources.nodeInitialChoice(), 0);
    // One row for the automatic entry plus at most three nodes: two nodes give 3 rows, five nodes
    // give 4.
    EXPECT_EQ(sources.nodeChoices()->rowCount(), 1 + std::min<int>(3, int(nodes.size())));
    const qint64 unchanged = lastSeq();
    sources.chooseNode(0);
    // chooseNode returns no task to wait for here, so pending events are run before the log is
    // read, to give a wrongly started request the chance to appear.
    QCoreApplication::processEvents();
    EXPECT_EQ(lastSeq(), unchanged);

    // A pin made elsewhere is the dialog's starting point once read.
    context->endpoints().setManualNode(source, nodes[1].url);
    sources.readManualNode();
    ASSERT_TRUE(sources.prepareNodeDialog());
    EXPECT_EQ(sources.nodeInitialChoice(), 1);
}

TEST_F(SourceSwitcherTest, NoNodeDialogWhileLoading) {
    // A new catalog is loading from the outset, so the refusal can be checked without catching a
    // request in flight.
    EXPECT_TRUE(catalog.loading());
    EXPECT_FALSE(sources.prepareNodeDialog());
    runTask(startup.startUp());
    EXPECT_TRUE(sources.prepareNodeDialog());
}

TEST(SourceSwitcherRules, NodeDialogRowsAndInitialChoice) {
    // The latencies cover the cases of the row text: 42 is shown as measured, -1 gives an empty
    // text, and 0 counts as a measurement and gives "0 ms". The fourth node is there to be cut
    // off.
    const QList<ApiNode> nodes{{.group = {}, .url = QStringLiteral("http://a/"), .latencyMs = 42},
                               {.group = {}, .url = QStringLiteral("http://b/"), .latencyMs = -1},
                               {.group = {}, .url = QStringLiteral("http://c/"), .latencyMs = 0},
                               {.group = {}, .url = QStringLiteral("http://d/"), .latencyMs = 7}};
    const auto choices = SourceSwitcher::nodeDialogChoices(nodes);
    ASSERT_EQ(choices.size(), 4); // "自动" and the first three nodes
    EXPECT_EQ(choices[0],
              (ChoiceListModel::Choice{QStringLiteral("自动"), QStringLiteral("自动选择可用节点")}));
    EXPECT_EQ(choices[1], (ChoiceListModel::Choice{QStringLiteral("节点 1"), QStringLiteral("42 ms")}));
    EXPECT_EQ(choices[2], (ChoiceListModel::Choice{QStringLiteral("节点 2"), QString()}));
    EXPECT_EQ(choices[3], (ChoiceListModel::Choice{QStringLiteral("节点 3"), QStringLiteral("0 ms")}));

    EXPECT_EQ(SourceSwitcher::nodeDialogInitialChoice(nodes, std::nullopt), -1);
    EXPECT_EQ(SourceSwitcher::nodeDialogInitialChoice(nodes, QStringLiteral("http://b/")), 1);
    // A pin beyond the first three, or on a node no longer listed, shows "自动".
    EXPECT_EQ(SourceSwitcher::nodeDialogInitialChoice(nodes, QStringLiteral("http://d/")), -1);
    EXPECT_EQ(SourceSwitcher::nodeDialogInitialChoice(nodes, QStringLiteral("http://gone/")), -1);
}
