// The composition root: every service of the program sends through one HTTP client, so the whole
// program keeps one connection pool.

#include "app/app_context.h"
#include "core/json_text.h"
#include "platform/image_cache.h"
#include "services/ad_service.h"
#include "services/hls_prepare_service.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

using namespace quenna;
using testing_support::runTask;

// Starts a local HTTP server that records the client port and path of each request, builds an
// AppContext on it, and runs endpoint setup, the index, the ads, an image and a playlist one after
// another. A single client port at the end means one TCP connection carried them all, since a
// second open connection to the same server would come from another port. The paths are compared
// too, so that a service that sent nothing cannot let the port check pass.
TEST(AppContext, EveryServiceSendsThroughOneConnectionPool) {
    testing_support::LocalHttpServer server;
    std::mutex mutex;
    std::set<int> clientPorts;
    std::set<std::string> paths;
    auto& routes = server.server();
    // The server closes a kept-alive connection after a set number of requests. A high limit keeps
    // it from forcing a reconnect, which would show up as a second port.
    routes.set_keep_alive_max_count(1000);
    // Runs before routing on the server's own threads, hence the mutex. Unhandled lets the request
    // go on to the routes below.
    routes.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex);
        clientPorts.insert(request.remote_port);
        paths.insert(request.path);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    std::string base; // known once the server listens
    routes.Get("/api_list/", [&](const httplib::Request&, httplib::Response& response) {
        const Json sources = Json::array({Json{{"id", "s"}, {"name", "S"}, {"url", base + "/api/provide/"}}});
        response.set_content(
            Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", sources}}.dump(),
            "application/json");
    });
    routes.Get("/api/provide/", [&](const httplib::Request& request, httplib::Response& response) {
        Json reply{{"code", 1}, {"api_version", 1}, {"source", "s"}, {"list", Json::array()}};
        // The ads address is handed out only in the config reply, so /pack.js is reached through
        // it.
        if (request.get_param_value("ac") == "config")
            reply["data"] = Json{{"ads_token", "tok"}, {"ads_url", base + "/pack.js"}};
        response.set_content(reply.dump(), "application/json");
    });
    routes.Get("/pack.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("window.packJson = [];", "application/javascript");
    });
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    routes.Get("/poster.png", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(png.toStdString(), "image/png");
    });
    routes.Get("/embed/index.m3u8", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nsegment0.ts\n#EXT-X-ENDLIST\n",
                             "application/vnd.apple.mpegurl");
    });
    server.start();
    // The handlers hold base by reference, so it must be filled before the first request; they
    // read it only when they answer.
    base = server.base().toStdString();

    testing_support::TempProfile profile;
    AppContext::Overrides overrides;
    overrides.builtinApiLists = QStringList{server.base() + QStringLiteral("/api_list/")};
    auto context = AppContext::create(profile.paths(), std::move(overrides));
    // Each task ends before the next starts. Overlapping requests could need a second connection
    // even with a shared pool.
    runTask(context->endpoints().initialize());
    runTask(context->endpoints().resolve());
    runTask(context->api().index());
    runTask(context->api().ads().refresh());
    runTask(context->images().load(server.url(QStringLiteral("/poster.png"))));
    runTask(context->hls().prepare(server.base() + QStringLiteral("/embed/index.m3u8")));

    std::lock_guard lock(mutex);
    EXPECT_EQ(paths, (std::set<std::string>{"/api_list/", "/api/provide/", "/pack.js", "/poster.png",
                                            "/embed/index.m3u8"}));
    EXPECT_EQ(clientPorts.size(), 1u) << "requests came over more than one connection";
}
