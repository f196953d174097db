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

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::runTask;

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer keeps freed memory resident in a 256 MB quarantine; every dropped network
// chunk would count in the peak below although the program no longer holds it.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=1";
}
#endif

namespace {

constexpr std::size_t kHuge = 300u * 1024 * 1024;

} // namespace

TEST(ReplyLimits, OverLimitRepliesOfEachKindFailWithoutBeingHeld) {
    // Each peer on its own server, as they would be on their own hosts.
    testing_support::LocalHttpServer directories;
    testing_support::LocalHttpServer fat;    // a huge probe answer
    testing_support::LocalHttpServer first;  // answers its probe first, then huge catalog replies
    testing_support::LocalHttpServer second; // answers its probe later, then huge catalog replies
    testing_support::LocalHttpServer packs;
    std::string nodes[3]; // known once the servers listen
    directories.server().Get("/huge/api_list/", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, false,
                                         R"({"code":1,"api_version":1,"group":"pool","sources":[")");
    });
    directories.server().Get(
        "/small/api_list/", [&nodes](const httplib::Request&, httplib::Response& response) {
            Json sources = Json::array();
            for (const std::string& node : nodes)
                sources.push_back(Json{{"id", "s"}, {"name", "S"}, {"url", node}});
            response.set_content(
                Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", sources}}.dump(),
                "application/json");
        });
    fat.server().Get("/api/provide/", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, true,
                                         R"({"code":1,"api_version":1,"source":"s","x":")");
    });
    for (auto* node : {&first, &second})
        node->server().Get(
            "/api/provide/", [node, &second](const httplib::Request& request, httplib::Response& response) {
                if (request.get_param_value("ac") == "ping") {
                    if (node == &second)
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    response.set_content(R"({"code":1,"api_version":1,"source":"s"})", "application/json");
                } else {
                    testing_support::serveLargeReply(response, kHuge, false);
                }
            });
    packs.server().Get("/pack.js", [](const httplib::Request&, httplib::Response& response) {
        testing_support::serveLargeReply(response, kHuge, false, "window.packJson = [\"");
    });
    for (auto* server : {&directories, &fat, &first, &second, &packs})
        server->start();
    nodes[0] = fat.base().toStdString() + "/api/provide/";
    nodes[1] = first.base().toStdString() + "/api/provide/";
    nodes[2] = second.base().toStdString() + "/api/provide/";

    testing_support::TempProfile profile;
    const long before = testing_support::peakResidentMiB();
    PreferenceStore store(profile.paths().preferencesFile());
    HttpClient http;
    Clock clock;
    UrlOpener opener([](const QUrl&) { return false; });
    EndpointManager endpoints(store, http, clock,
                              {directories.base() + QStringLiteral("/huge/api_list/"),
                               directories.base() + QStringLiteral("/small/api_list/")});

    // The huge directory adds nothing; the small one is the table.
    const auto sources = runTask(endpoints.refreshSources(true));
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].nodes.size(), 3);
    // The huge probe answer fails that probe.
    EXPECT_EQ(runTask(endpoints.resolve()), QString::fromStdString(nodes[1]));

    // Both answering nodes send huge catalog replies: the request fails over once and reports it.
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
    EXPECT_EQ(endpoints.currentNode(), QString::fromStdString(nodes[2]));

    const Json adConfig{{"ads_token", "tok"}, {"ads_url", packs.base().toStdString() + "/pack.js"}};
    AdService ads([adConfig]() -> QCoro::Task<Json> { co_return Json(adConfig); }, endpoints, http, store,
                  profile.paths(), clock, opener);
    runTask(ads.refresh());
    EXPECT_TRUE(ads.items().isEmpty());

    // The bodies kept up to their limits and their copies (about 40 MiB); no reply comes near its
    // 300 MB.
    const long peak = testing_support::peakResidentMiB();
    EXPECT_GT(before, 0);
    EXPECT_LT(peak - before, 80) << "peak resident size growth in MiB";
}
