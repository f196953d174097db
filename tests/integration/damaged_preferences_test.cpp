// A stored value of the wrong kind (a damaged file, a foreign write) never stops the program: the
// services read it as absent and keep the rest, so the desktop program's services start and every
// command-line command still works.

#include "app/app_context.h"
#include "app/streaming_app.h"
#include "core/json_text.h"
#include "platform/preference_store.h"
#include "services/stored_settings.h"
#include "services/version_service.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

// Runs the command-line program to its end on the given profile and returns its exit code. What it
// wrote to standard error goes into errors, which is written unconditionally and so must not be
// null.
int runCli(const QString& profile, const QString& directory, const QString& command, QString* errors) {
    QProcess cli;
    cli.start(QStringLiteral(QUENNA_CLI),
              {QStringLiteral("--profile"), profile, QStringLiteral("--api-lists"), directory, command});
    // A run that exceeds 60 seconds fails the test here, but EXPECT does not return, so the lines
    // below still execute.
    EXPECT_TRUE(cli.waitForFinished(60000));
    *errors = QString::fromUtf8(cli.readAllStandardError());
    return cli.exitCode();
}

} // namespace

TEST(DamagedPreferences, AValueOfAnotherKindReadsAsAbsent) {
    testing_support::LocalHttpServer server;
    // The handler captures this by reference and reads it on each request, so it can be registered
    // while the string is still empty.
    std::string node; // known once the server listens
    server.server().Get("/api_list/", [&node](const httplib::Request&, httplib::Response& response) {
        const Json sources = Json::array({Json{{"id", "s"}, {"name", "S"}, {"url", node}}});
        response.set_content(
            Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", sources}}.dump(),
            "application/json");
    });
    // Answers every node request with the same success reply; only ac=config also gets an empty
    // data object.
    server.server().Get("/api/provide/", [](const httplib::Request& request, httplib::Response& response) {
        Json reply{{"code", 1}, {"api_version", 1}, {"server_version", "2.0"}};
        if (request.get_param_value("ac") == "config")
            reply["data"] = Json::object();
        response.set_content(reply.dump(), "application/json");
    });
    server.start();
    // Must be set before the first request, or the source list would be served with an empty url.
    node = server.base().toStdString() + "/api/provide/";
    const QString directory = server.base() + QStringLiteral("/api_list/");

    // One damaged value per case. Keys ending in ".s" belong to the source with id "s", the only
    // one the list above offers.
    const struct {
        QString key;
        PreferenceStore::Value damaged;
    } cases[] = {
        {settings::kThemeMode.key(), qint64{2}},
        {settings::kLegacyDark.key(), QStringLiteral("yes")},
        {QStringLiteral("streaming.sources.v3"), qint64{7}},
        {QStringLiteral("streaming.selected_source.v3"), QStringList{QStringLiteral("s")}},
        {QStringLiteral("streaming.last_working_node.v3.s"), true},
        {QStringLiteral("streaming.manual_node.v3.s"), 1.5},
        {QStringLiteral("streaming.apilist.last_scan.v1"), QStringLiteral("today")},
        {QStringLiteral("streaming.recovery_api_lists.v1"), qint64{1}},
        {settings::kNoticePending.key(), QStringLiteral("true")},
        {settings::kNoticePrevious.key(), qint64{3}},
        {settings::kAcceptedServerVersion.key(), false},
        {settings::kInstalledIdentity.key(), 2.0},
    };
    // A new profile for each case keeps one damaged value from hiding the effect of another.
    for (const auto& c : cases) {
        const std::string name = c.key.toStdString();
        testing_support::TempProfile profile;
        {
            // The inner block destroys this store before AppContext opens the same preferences
            // file.
            PreferenceStore store(profile.paths().preferencesFile());
            store.setString(QStringLiteral("streaming.kept.v1"), QStringLiteral("kept"));
            store.set(c.key, c.damaged);
        }
        {
            AppContext::Overrides overrides;
            overrides.builtinApiLists = QStringList{directory};
            auto context = AppContext::create(profile.paths(), std::move(overrides));
            ASSERT_TRUE(context) << name;
            // Expected in every case, including the two that damage the theme keys: an unreadable
            // mode falls back to System.
            EXPECT_EQ(context->app().themeMode(), StreamingApp::ThemeMode::System) << name;
            runTask(context->endpoints().initialize());
            // With a single node on offer, a damaged selection, manual node or last working node
            // must still end at that node.
            EXPECT_EQ(runTask(context->endpoints().resolve()), QString::fromStdString(node)) << name;
            // The intact neighbour shows that one bad value does not cost the rest of the file.
            EXPECT_EQ(context->preferences().readString(QStringLiteral("streaming.kept.v1")),
                      QStringLiteral("kept"));
        }
        // The context is gone by now, so each command opens the profile in a process of its own.
        for (const char* command : {"resolve", "version-check"}) {
            QString errors;
            // The message is only built after the comparison has failed, when runCli has already
            // filled errors.
            EXPECT_EQ(runCli(profile.dir(), directory, QString::fromLatin1(command), &errors), 0)
                << name << " " << command << ": " << errors.toStdString();
        }
    }
}
