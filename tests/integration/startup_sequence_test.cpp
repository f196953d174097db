// The home screen's start-up sequence driven without a window against the demo catalog service:
// its order, the version check with its required-update dialog, another API version, failures,
// and the addresses it hands to the desktop.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/home/catalog_page_loader.h"
#include "screens/home/startup_sequence.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "support/demo_harness.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

// Runs the start-up sequence together with the catalog loader and checks what both show
// afterwards: loading, error, version status and the required-update dialog. The fixture builds an
// app context on the demo server's directory, or on directories passed in by a derived fixture,
// and its launcher only records the addresses it is given. Tests change the server's answers
// through admin commands, run startUp() or a single step, and read the results from the sequence,
// the catalog and the request log. The rules for the dialog's texts are checked at the end without
// a server.
class StartupSequenceTest : public ::testing::Test {
protected:
    explicit StartupSequenceTest(QStringList directories = {})
        : context(AppContext::create(
              profile.paths(),
              {.builtinApiLists = directories.isEmpty() ? QStringList{server.directory(0)} : directories,
               .launcher =
                   [this](const QUrl& url) {
                       // The launcher captures the fixture and writes to its list, then returns
                       // true so that the caller sees a successful opening while no browser
                       // starts.
                       opened.append(url);
                       return true;
                   }}))
        , startup(catalog) {
        catalog.setServices(&context->services());
        startup.setServices(&context->services());
    }

    // An ad refresh still running would outlive the services it works for.
    ~StartupSequenceTest() override {
        // Waiting here, before any member is destroyed, also covers the derived fixture, whose
        // destructor ends in this one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
    }

    QString selected() const { return context->endpoints().selectedSourceId().value_or(QString()); }

    // The catalog requests ("ac" values, probes left out) the source's nodes received.
    QStringList actions(const QString& source) const {
        // The records are read in the order the server lists them, and that order is what the
        // start-up test compares.
        const QJsonArray records =
            server
                .admin(QStringLiteral("requests"), {{QStringLiteral("listener"), source},
                                                    {QStringLiteral("limit"), QStringLiteral("1000")}})
                .value(QStringLiteral("requests"))
                .toArray();
        QStringList list;
        for (const auto& record : records) {
            const QString action = record[QStringLiteral("query")][QStringLiteral("ac")].toString();
            // An action that is missing from the query reads as an empty string and is kept; only
            // probes are dropped.
            if (action != u"ping")
                list.append(action);
        }
        return list;
    }

    // The recorded addresses and the server are declared before the context because its
    // initializer and its launcher use them. In reverse order, the sequence and the catalog are
    // destroyed before the context they work with.
    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    QList<QUrl> opened;
    std::unique_ptr<AppContext> context;
    CatalogPageLoader catalog;
    StartupSequence startup;
};

// A profile whose only built-in directory never answers.
class StartupWithoutServiceTest : public StartupSequenceTest {
protected:
    // A list that is not empty replaces the demo server's directory, so the context never hears of
    // the demo server even though the base fixture still starts it.
    StartupWithoutServiceTest() : StartupSequenceTest({QStringLiteral("http://127.0.0.1:1/api_list/")}) {}
};

} // namespace

TEST_F(StartupSequenceTest, StartsUpInOrderAndShowsTheIndexPage) {
    QSignalSpy startedUp(&startup, &StartupSequence::startedUp);
    EXPECT_TRUE(catalog.loading()); // until the first start-up sequence ends
    runTask(startup.startUp());

    EXPECT_FALSE(catalog.loading());
    EXPECT_FALSE(catalog.hasError()) << catalog.error().toStdString();
    EXPECT_FALSE(catalog.videos().isEmpty());
    EXPECT_FALSE(catalog.categoryNames().isEmpty());
    EXPECT_FALSE(catalog.hasActiveCategory());
    EXPECT_EQ(catalog.grid()->videos(), catalog.videos());
    EXPECT_FALSE(startup.apiMismatch());
    // Both texts are accepted because the server's default configuration may or may not announce a
    // newer version; the text only has to agree with attention().
    EXPECT_EQ(startup.statusText(),
              startup.attention() ? QStringLiteral("有新版可用") : QStringLiteral("服务正常"));
    EXPECT_TRUE(startup.versionLabel().startsWith(QStringLiteral("Quenna ")));
    EXPECT_TRUE(startup.runtimeConfig().has_value());
    EXPECT_EQ(startedUp.count(), 1);
    // The log is queried by source id, so without a selected source the order below would have no
    // meaning.
    ASSERT_FALSE(selected().isEmpty());

    // The version check's configuration, then the categories, then the index page.
    const QStringList order = actions(selected());
    const qsizetype config = order.indexOf(QStringLiteral("config"));
    const qsizetype categories = order.indexOf(QStringLiteral("category"));
    const qsizetype index = order.indexOf(QStringLiteral("index"));
    // Only "config" needs its own check for presence. A missing entry has index -1, so with
    // "config" at 0 or later the comparisons below also fail when "category" or "index" is absent.
    ASSERT_GE(config, 0) << order.join(u' ').toStdString();
    EXPECT_LT(config, categories);
    EXPECT_LT(categories, index);
}

TEST_F(StartupWithoutServiceTest, AStartUpWithoutServiceShowsTheErrorAndEndsLoading) {
    QSignalSpy startedUp(&startup, &StartupSequence::startedUp);
    runTask(startup.startUp());
    EXPECT_TRUE(catalog.hasError());
    EXPECT_FALSE(catalog.loading());
    EXPECT_TRUE(catalog.videos().isEmpty());
    EXPECT_FALSE(startup.apiMismatch());
    // A failed start-up ends loading and shows the error but does not send startedUp, so listeners
    // can take that signal as success.
    EXPECT_EQ(startedUp.count(), 0);
}

TEST_F(StartupSequenceTest, AFailingVersionCheckKeepsTheStatus) {
    runTask(startup.startUp());
    // The error is switched on only after a good start-up, so that there is a status and a
    // configuration for the failing check to leave in place.
    server.admin(QStringLiteral("error"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("status"), QStringLiteral("503")}});
    const QString status = startup.statusText();
    runTask(startup.checkVersions());
    EXPECT_EQ(startup.statusText(), status);
    EXPECT_FALSE(startup.apiMismatch());
    EXPECT_TRUE(startup.runtimeConfig().has_value());
}

TEST_F(StartupSequenceTest, AnotherApiVersionShowsTheUpgradeScreenUntilARetrySucceeds) {
    runTask(startup.startUp());
    server.admin(QStringLiteral("api-version"),
                 {{QStringLiteral("target"), selected()}, {QStringLiteral("value"), QStringLiteral("2")}});
    // The same sequence object is started again, as a retry would do, and meets the changed
    // version: 2 on the server against 1 in the client.
    runTask(startup.startUp());
    EXPECT_TRUE(startup.apiMismatch());
    EXPECT_EQ(startup.mismatchServerApiVersion(), 2);
    EXPECT_EQ(startup.mismatchClientApiVersion(), 1);
    // The mismatch has its own state and is not reported as a catalog error, though loading still
    // ends.
    EXPECT_FALSE(catalog.hasError());
    EXPECT_FALSE(catalog.loading());

    server.admin(QStringLiteral("reset"));
    // After the reset a further run must clear the mismatch by itself; nothing else in the test
    // resets it.
    runTask(startup.startUp());
    EXPECT_FALSE(startup.apiMismatch());
    EXPECT_FALSE(catalog.hasError()) << catalog.error().toStdString();
    EXPECT_FALSE(catalog.videos().isEmpty());
}

TEST_F(StartupSequenceTest, ARequiredUpdateWaitsForItsDialogAndOpensTheDownloadPage) {
    // The configuration is set before the start-up because the version check reads it as the first
    // step. Both versions are far above any the program is likely to have, so the update counts as
    // required.
    server.admin(QStringLiteral("config"), {{QStringLiteral("latest_version"), QStringLiteral("99.0.0")},
                                            {QStringLiteral("min_version"), QStringLiteral("99.0.0")},
                                            {QStringLiteral("force_update"), QStringLiteral("true")}});
    // The task is kept instead of being run to its end here, since it cannot finish before the
    // dialog is closed and this same thread has to close it. The wait below runs the event loop,
    // which carries the sequence as far as the dialog.
    auto startUp = startup.startUp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return startup.requiredUpdateOpen(); }, 30000));
    EXPECT_TRUE(startup.requiredUpdateBody().contains(QStringLiteral("最新版本：99.0.0")));
    EXPECT_EQ(startup.requiredUpdateAction(), QStringLiteral("打开下载页"));
    EXPECT_TRUE(startup.requiredUpdateActionFilled());
    EXPECT_TRUE(catalog.loading()); // start-up waits for the dialog
    EXPECT_TRUE(startup.attention());
    EXPECT_EQ(startup.statusText(), QStringLiteral("有新版可用"));

    // Closing the dialog lets the start-up go on, and only then can the task be waited for.
    // Afterwards the first download page must be the one address handed to the launcher.
    startup.closeRequiredUpdate();
    runTask(std::move(startUp));
    EXPECT_FALSE(startup.requiredUpdateOpen());
    EXPECT_FALSE(catalog.loading());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), startup.downloadPages().value(0));
}

TEST_F(StartupSequenceTest, OpensOnlyWebAddresses) {
    // None of these may reach the launcher: empty or blank text, text without a scheme, and
    // schemes other than http and https.
    for (const char* address :
         {"", "   ", "not an address", "ftp://example.org/file", "file:///etc/passwd", "javascript:alert(1)"})
        startup.openExternal(QString::fromUtf8(address));
    EXPECT_TRUE(opened.isEmpty());
    // The blanks around the address are removed before it is opened, so the recorded URL equals
    // the bare one.
    startup.openExternal(QStringLiteral("  https://example.org/page  "));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://example.org/page")));
}

TEST(StartupSequenceRules, RequiredUpdateDialogTexts) {
    UpdateInfo update{.currentVersion = QStringLiteral("1.0.0"),
                      .latestVersion = QStringLiteral("2.0.0"),
                      .downloadUrl = {},
                      .message = {},
                      .force = true};
    // Without a message the text has two lines; a message is added as a third, so an empty one
    // leaves no trailing line break.
    EXPECT_EQ(StartupSequence::requiredUpdateText(update),
              QStringLiteral("当前版本：1.0.0\n最新版本：2.0.0"));
    update.message = QStringLiteral("请升级");
    EXPECT_EQ(StartupSequence::requiredUpdateText(update),
              QStringLiteral("当前版本：1.0.0\n最新版本：2.0.0\n请升级"));

    const QStringList pages{QStringLiteral("https://download.example.org/")};
    EXPECT_EQ(StartupSequence::requiredUpdateActionText(pages, update), QStringLiteral("打开下载页"));
    // The button offers the download page if there is an address from either place, the page list
    // or the update itself. With neither, it only acknowledges the notice.
    EXPECT_EQ(StartupSequence::requiredUpdateActionText({}, update), QStringLiteral("知道了"));
    update.downloadUrl = QStringLiteral("https://example.org/app");
    EXPECT_EQ(StartupSequence::requiredUpdateActionText({}, update), QStringLiteral("打开下载页"));
}
