// Hostile peers that answer with replies far over their limits: a directory, a probe, a catalog
// reply and an ad pack of 300 MB each are refused while they arrive, and the process never holds
// them.

#include "core/json_text.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/streaming_api.h"
#include "support/large_reply.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <gtest/gtest.h>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::runTask;

namespace {

constexpr std::size_t kHuge = 300u * 1024 * 1024;

} // namespace

TEST(ReplyLimits, OverLimitRepliesOfEachKindFailWithoutBeingHeld) {
    testing_support::LocalHttpServer server;
    std::string base; // known once the server listens
    auto& routes = server.server();
    routes.Get("/huge/api_list/", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, false,
                                         R"({"code":1,"api_version":1,"group":"pool","sources":[")");
    });
    routes.Get("/small/api_list/", [&base](const httplib::Request&, httplib::Response& response) {
        Json sources = Json::array();
        for (const char* node : {"/fat/", "/lean/"})
            sources.push_back(Json{{"id", "s"}, {"name", "S"}, {"url", base + node}});
        response.set_content(
            Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", sources}}.dump(),
            "application/json");
    });
    // The fat node's probe answer is huge; the lean node answers its probe and then sends huge
    // catalog replies.
    routes.Get("/fat/api/provide/", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, true,
                                         R"({"code":1,"api_version":1,"source":"s","x":")");
    });
    routes.Get("/lean/api/provide/", [](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("ac") == "ping")
            response.set_content(R"({"code":1,"api_version":1,"source":"s"})", "application/json");
        else
            testing_support::serveLargeReply(response, kHuge, false);
    });
    routes.Get("/pack.js", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, false, "window.packJson = [\"");
    });
    server.start();
    base = server.base().toStdString();

    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    HttpClient http;
    Clock clock;
    UrlOpener opener([](const QUrl&) { return false; });
    EndpointManager endpoints(store, http, clock,
                              {server.base() + QStringLiteral("/huge/api_list/"),
                               server.base() + QStringLiteral("/small/api_list/")});

    // The huge directory adds nothing; the small one is the table.
    const auto sources = runTask(endpoints.refreshSources(true));
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].nodes.size(), 2);
    // The huge probe answer fails that probe.
    EXPECT_EQ(runTask(endpoints.resolve()), server.base() + QStringLiteral("/lean/api/provide/"));

    StreamingApi api(endpoints, http, store, profile.paths(), clock, opener);
    api.setRequestTimeout(20s);
    QString failure;
    try {
        runTask(api.index());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    EXPECT_TRUE(failure.startsWith(u"HttpException: Reply body is larger than the limit of 16777216 bytes"))
        << failure.toStdString();

    const Json adConfig{{"ads_token", "tok"}, {"ads_url", base + "/pack.js"}};
    AdService ads([adConfig]() -> QCoro::Task<Json> { co_return Json(adConfig); }, endpoints, http, store,
                  profile.paths(), clock, opener);
    runTask(ads.refresh());
    EXPECT_TRUE(ads.items().isEmpty());

    const long peak = testing_support::peakResidentMiB();
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 200);
}
