// A screen state with one asynchronous operation, driven without a window against the demo catalog
// service: it reports what it found, and a state closed while its request runs changes nothing.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/start/start_page_state.h"
#include "services/endpoint_manager.h"
#include "services/streaming_api.h"
#include "support/demo_harness.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

TEST(StartPageState, ReportsTheSelectedSourceAndItsCategories) {
    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    auto context = AppContext::create(profile.paths(),
                                      {.builtinApiLists = QStringList{server.directory(0)}, .launcher = {}});

    StartPageState state;
    state.setServices(&context->services());
    QSignalSpy changes(&state, &StartPageState::changed);
    runTask(state._checkService());

    const auto source = context->endpoints().selectedSource();
    ASSERT_TRUE(source.has_value());
    const auto categories = runTask(context->api().categories());
    ASSERT_FALSE(categories.isEmpty());
    EXPECT_EQ(state.status(), source->name + QStringLiteral(" · ") + QString::number(categories.size()) +
                                  QStringLiteral(" 个分类"));
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(changes.count(), 2); // busy, then the answer
}

TEST(StartPageState, ClosedWhileItsRequestRunsChangesNothing) {
    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    auto context = AppContext::create(profile.paths(),
                                      {.builtinApiLists = QStringList{server.directory(0)}, .launcher = {}});
    // The directory answers late, so the check is still waiting for the scan when the page goes away.
    server.admin(QStringLiteral("slow"), {{QStringLiteral("target"), QStringLiteral("dir.0")},
                                          {QStringLiteral("ms"), QStringLiteral("400")}});

    auto* state = new StartPageState;
    state->setServices(&context->services());
    QSignalSpy changes(state, &StartPageState::changed);
    state->checkService();
    ASSERT_TRUE(state->busy());
    delete state;

    // The scan finishes without the page; its continuation must not touch the closed state.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !context->endpoints().sources().isEmpty() && !context->endpoints().isRefreshing(); },
        20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 1);
}
