// The catalog client against real catalog nodes on 127.0.0.1: the request frame with its failover
// rules, every operation, the report, and the records' type rules.

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/endpoint_manager.h"
#include "services/runtime_config_service.h"
#include "services/streaming_api.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Drives StreamingApi over real HTTP against loopback servers. A directory server lists two nodes
// under the same source id; the EndpointManager reads that list, probes the nodes and settles on
// one, and the client sends its requests there. Tests steer the outcome by swapping a node's
// handler and by making its probes slow or failing, then compare the requests the nodes recorded
// and the node now in use. Handlers run on server threads while the test waits in runTask, so a
// node guards its handler and its record with a mutex.
void reply(httplib::Response& response, const Json& body, int status = 200) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// A catalog node of source "s": answers probes itself, everything else through a handler the test
// sets; records the catalog requests it received.
class CatalogNode {
public:
    CatalogNode() {
        // The connection closes after one reply, so an idle client connection does not keep a
        // server worker busy.
        m_server.server().set_keep_alive_max_count(1);
        auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            // Probes are answered before anything is recorded and never reach the test's handler.
            // Request counts thus cover catalog and report calls only, and a node can fail those
            // while its probes still succeed.
            if (request.get_param_value("ac") == "ping") {
                std::this_thread::sleep_for(m_pingDelay);
                reply(response, Json{{"code", 1}, {"api_version", 1}, {"source", "s"}},
                      m_pingsFail ? 503 : 200);
                return;
            }
            Handler handler;
            {
                // The lock covers only the record and a copy of the handler. The handler runs
                // outside it, since a silent one stays in its loop and would block requests() and
                // handle() meanwhile.
                std::lock_guard lock(m_mutex);
                // Method, path, "?", raw query, a space, then the body. A GET has no body and so
                // ends in a space, which the expected strings include.
                m_requests.push_back(request.method + " " + request.path + "?" + queryOf(request) + " " +
                                     request.body);
                handler = m_handler;
            }
            if (handler)
                handler(request, response);
            else
                reply(response, Json{{"code", 1}, {"api_version", 1}, {"list", Json::array()}});
        };
        m_server.server().Get("/api/provide/", handle);
        m_server.server().Post("/watch/report/", handle);
        // Started last, when both routes are in place.
        m_server.start();
    }
    // Runs before any member is destroyed, so a handler still waiting in silence() sees the flag
    // and returns instead of looping forever.
    ~CatalogNode() { m_released = true; }

    // Takes effect from the next request; one already running keeps its own copy.
    void handle(Handler handler) {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    // From now on the node fails its probes, so a failover moves away from it.
    void failPings(bool fail = true) { m_pingsFail = fail; }
    // Set this before a probe can arrive, as SetUp does: a server thread reads the value without a
    // lock.
    void delayPings(std::chrono::milliseconds delay) { m_pingDelay = delay; }
    // Holds requests without answering until the node is destroyed.
    void silence() {
        // Installed as an ordinary handler, so probes are still answered unless failPings() is
        // called too.
        handle([this](const httplib::Request&, httplib::Response&) {
            while (!m_released)
                std::this_thread::sleep_for(5ms);
        });
    }
    // Returns a copy made under the lock, which a test can inspect while server threads go on
    // recording.
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Ends in the route registered above. The directory announces this same address, which is why
    // tests can compare it with currentNode().
    QString api() const { return m_server.base() + QStringLiteral("/api/provide/"); }

private:
    static std::string queryOf(const httplib::Request& request) {
        // The raw query as sent, in order.
        const auto question = request.target.find('?');
        // Without a "?" the query is empty, so a report is recorded as "/watch/report/? " followed
        // by its form.
        return question == std::string::npos ? std::string() : request.target.substr(question + 1);
    }
    // Guards m_handler and m_requests.
    std::mutex m_mutex;
    Handler m_handler;
    std::vector<std::string> m_requests;
    // Atomic because the test sets it while server threads poll it.
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_pingsFail{false};
    std::chrono::milliseconds m_pingDelay{0};
    // Declared last and so destroyed first, while the members its handlers use still exist.
    LocalHttpServer m_server;
};

// Members are destroyed in reverse order: the directory, whose handler refers to both nodes, goes
// first, then the client, the manager, and the store and HTTP client they were given, and the
// nodes last.
class StreamingApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both nodes carry the id "s", which makes them alternatives for one source, so a failover
        // has somewhere to go.
        m_directory.server().Get("/api_list/", [this](const httplib::Request&, httplib::Response& response) {
            Json sources = Json::array();
            for (const CatalogNode* node : {&first, &second})
                sources.push_back(Json{{"id", "s"}, {"name", "Source"}, {"url", toStd(node->api())}});
            reply(response, Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", sources}});
        });
        m_directory.start();
        // The first node answers its probes first, so it is chosen until it fails.
        second.delayPings(300ms);
        // Comes after the directory has started and the delay is set, because it already fetches
        // the list and probes the nodes.
        reset();
    }

    // A fresh endpoint manager and client on the same store, on the first node.
    void reset() {
        // The client was built on the manager, so it goes first; below, the manager is ready
        // before a new client is built on it.
        api.reset();
        endpoints.reset();
        // An earlier case may have left the first node failing its probes, and then it would not
        // be chosen.
        first.failPings(false);
        // A node remembered in the store by an earlier case must not steer the new manager.
        store.remove(QStringLiteral("streaming.last_working_node.v3.s"));
        endpoints = std::make_unique<EndpointManager>(
            store, http, clock, QStringList{m_directory.base() + QStringLiteral("/api_list/")});
        runTask(endpoints->initialize());
        runTask(endpoints->resolve());
        api = std::make_unique<StreamingApi>(*endpoints, http, store, profile.paths(), clock, opener);
        // Bounds the wait on a silent node to a second and a half.
        api->setRequestTimeout(1500ms);
    }

    // Gives the text of the exception, or an empty string on success; a failure without text would
    // therefore look like success.
    template <typename T> QString failureOf(QCoro::Task<T>&& task) {
        try {
            runTask(std::move(task));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    CatalogNode first;
    CatalogNode second;
    testing_support::TempProfile profile;
    PreferenceStore store{profile.paths().preferencesFile()};
    HttpClient http;
    Clock clock;
    // Opens nothing, so a test run never launches a browser.
    UrlOpener opener{[](const QUrl&) { return false; }};
    std::unique_ptr<EndpointManager> endpoints;
    std::unique_ptr<StreamingApi> api;

private:
    LocalHttpServer m_directory;
};

} // namespace

TEST_F(StreamingApiTest, ReplyFrameRules) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        const char* expectedFailure; // empty: success
        // Requests the second node receives in this case: 0 means no failover, 1 means one retry.
        size_t secondNodeRequests;
    };
    // 4294967297 is 2^32+1, whose low 32 bits are 1. Wrapped, it would pass for the supported
    // version; held at the end of int, it is reported as 2147483647.
    const Case cases[] = {
        {"no api_version, code 1", 200, R"({"code":1,"list":[]})", "", 0},
        {"code 1.0 counts as 1", 200, R"({"code":1.0,"api_version":1.0})", "", 0},
        {"404 with code 1 is a business failure", 404, R"({"code":1,"message":"没有找到"})", "没有找到", 0},
        {"code 0 without message", 200, R"({"code":0})", "API error", 0},
        {"503 fails over once", 503, R"({"code":1})", "", 1},
        {"not JSON fails over", 200, "<html>", "", 1},
        {"a text code fails over", 200, R"({"code":"1"})", "", 1},
        {"a text api_version fails over", 200, R"({"code":1,"api_version":"1"})", "", 1},
        // Versions beyond int read as its nearest end, not as their wrapped low bits.
        {"api_version 2^32+1", 200, R"({"code":1,"api_version":4294967297})",
         "API 版本不兼容：当前客户端 API v1，服务器 API v2147483647。请升级客户端。", 0},
        {"api_version -2^32-1", 200, R"({"code":1,"api_version":-4294967297})",
         "API 版本不兼容：当前客户端 API v1，服务器 API v-2147483648。请升级客户端。", 0},
        {"api_version 2 is a mismatch", 200, R"({"code":1,"api_version":2,"server_version":" 9.1 "})",
         "API 版本不兼容：当前客户端 API v1，服务器 API v2。请升级客户端。", 0},
    };
    for (const Case& c : cases) {
        reset();
        first.handle([&](const httplib::Request&, httplib::Response& response) {
            // Probes start failing only when the request arrives, so reset() still picks the first
            // node and a failover then has to leave it.
            first.failPings();
            response.status = c.status;
            // Sent as raw text, since one body is not JSON and others depend on how a number is
            // spelled.
            response.set_content(c.body, "application/json");
        });
        second.handle([](const httplib::Request&, httplib::Response& response) {
            reply(response, Json{{"code", 1}, {"api_version", 1}, {"server_version", "2.0"}});
        });
        // The nodes outlive the cases and their records grow, so only the difference belongs to
        // this case.
        const size_t before = second.requests().size();
        EXPECT_EQ(failureOf(api->index()), QString::fromUtf8(c.expectedFailure)) << c.name;
        EXPECT_EQ(second.requests().size() - before, c.secondNodeRequests) << c.name;
    }
    // The mismatch still recorded the server's version.
    EXPECT_EQ(api->serverVersion(), QStringLiteral("9.1"));
}

TEST_F(StreamingApiTest, FailoverRunsOnceAndReportsTheSecondFailure) {
    for (CatalogNode* node : {&first, &second})
        node->handle([node](const httplib::Request&, httplib::Response& response) {
            // Each node drops out of probing once asked. The pointer is captured by value because
            // the loop variable is gone when the handler runs.
            node->failPings();
            reply(response, Json{{"code", 1}}, 503);
        });
    EXPECT_EQ(failureOf(api->index()), QStringLiteral("Bad state: server 503"));
    // One request on each node: the second 503 is passed on to the caller without a third attempt.
    EXPECT_EQ(first.requests().size(), 1u);
    EXPECT_EQ(second.requests().size(), 1u);
}

// A silent node times out, is dropped as the last working node, and the request is repeated once.
TEST_F(StreamingApiTest, SilentNodeTimesOutAndFailsOver) {
    first.silence();
    // SetUp has already settled on the first node, so the request still goes there; only the
    // search after the timeout finds it failing.
    first.failPings();
    second.handle([](const httplib::Request&, httplib::Response& response) {
        reply(response, Json{{"code", 1}, {"list", Json::array({Json{{"id", 7}, {"name", "七"}}})}});
    });
    const auto videos = runTask(api->index());
    ASSERT_EQ(videos.size(), 1);
    // The numeric id 7 is read as text, and the record, which names no source, takes that of the
    // node.
    EXPECT_EQ(videos[0].id, QStringLiteral("7"));
    EXPECT_EQ(videos[0].source, QStringLiteral("s"));
    EXPECT_EQ(endpoints->currentNode(), second.api());
}

// A node that still answers its probes but fails every catalog request is asked once; the retry goes
// to the other node, a pin on the failing node included (the pin stays).
TEST_F(StreamingApiTest, FailoverMovesToAnotherNodeThatAnswersItsProbes) {
    const struct {
        const char* name;
        // A hanging node is noticed only through the request timeout, a 503 at once; both must
        // lead to the same retry.
        bool hang; // else every catalog request answers 503
        bool pinFirst;
    } cases[] = {
        {"503 node", false, false},
        {"hanging node", true, false},
        {"pinned 503 node", false, true},
    };
    for (const auto& c : cases) {
        // New nodes for each case, so the counts below start at zero. The broken one never fails a
        // probe, unlike the first node in the tests above.
        CatalogNode broken;
        CatalogNode working;
        LocalHttpServer directory;
        directory.server().Get("/api_list/", [&](const httplib::Request&, httplib::Response& response) {
            Json sources = Json::array();
            for (const CatalogNode* node : {&broken, &working})
                sources.push_back(Json{{"id", "s"}, {"name", "Source"}, {"url", toStd(node->api())}});
            reply(response, Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", sources}});
        });
        directory.start();
        working.delayPings(200ms); // the broken node wins every probe round
        if (c.hang)
            broken.silence();
        else
            broken.handle([](const httplib::Request&, httplib::Response& response) {
                reply(response, Json{{"code", 1}}, 503);
            });
        working.handle([](const httplib::Request&, httplib::Response& response) {
            reply(response, Json{{"code", 1}, {"list", Json::array({Json{{"id", 7}}})}});
        });
        testing_support::TempProfile caseProfile; // a table of its own
        PreferenceStore caseStore(caseProfile.paths().preferencesFile());
        EndpointManager manager(caseStore, http, clock,
                                QStringList{directory.base() + QStringLiteral("/api_list/")});
        // Pinned before initialize() and resolve(), so that the first choice already honors the
        // pin.
        if (c.pinFirst)
            manager.setManualNode(QStringLiteral("s"), broken.api());
        runTask(manager.initialize());
        // Makes sure the case starts on the broken node; otherwise there would be no failover to
        // observe.
        ASSERT_EQ(runTask(manager.resolve()), broken.api()) << c.name;
        StreamingApi client(manager, http, caseStore, caseProfile.paths(), clock, opener);
        client.setRequestTimeout(1500ms);

        const auto videos = runTask(client.index());
        ASSERT_EQ(videos.size(), 1) << c.name;
        // The broken node still answers probes 200 ms sooner, so a retry that merely probed again
        // would land on it a second time. One request on each node shows that the failed node was
        // left out.
        EXPECT_EQ(broken.requests().size(), 1u) << c.name;
        EXPECT_EQ(working.requests().size(), 1u) << c.name;
        EXPECT_EQ(manager.currentNode(), working.api()) << c.name;
        if (c.pinFirst) {
            // The client works through the other node while the pin still names the broken one: a
            // failover does not rewrite the pin.
            EXPECT_EQ(manager.manualNode(QStringLiteral("s")), broken.api()) << c.name;
        }
    }
}

TEST_F(StreamingApiTest, OperationsSendTheirParametersInOrder) {
    Json lastReply =
        Json{{"code", 1}, {"list", Json::array()}, {"page", 3}, {"pagecount", 9}, {"total", 200}};
    first.handle([&](const httplib::Request&, httplib::Response& response) { reply(response, lastReply); });

    runTask(api->listPage(3));
    // The arguments are area, type, class and year, but the query sends type before area. The
    // empty class is left out altogether.
    runTask(
        api->listPage(2, QStringLiteral("大陆"), QStringLiteral("电影"), QString(), QStringLiteral("2024")));
    runTask(api->listPage(1, QString(), QString(), QStringLiteral("喜剧/动作")));
    const VideoPage found = runTask(api->searchPage(QStringLiteral("a&b=c #1"), 2));
    const auto requests = first.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0], "GET /api/provide/?ac=list&page=3&limit=24 ");
    EXPECT_EQ(
        requests[1],
        "GET "
        "/api/provide/?ac=list&page=2&limit=24&type=%E7%94%B5%E5%BD%B1&area=%E5%A4%A7%E9%99%86&year=2024 ");
    EXPECT_EQ(requests[2],
              "GET /api/provide/?ac=list&page=1&limit=24&class=%E5%96%9C%E5%89%A7%2F%E5%8A%A8%E4%BD%9C ");
    // The reserved characters of "a&b=c #1" are escaped, with the space as %20 and not as "+", so
    // they cannot split the query. A search asks for 55 records, a list for 24.
    EXPECT_EQ(requests[3], "GET /api/provide/?ac=search&q=a%26b%3Dc%20%231&page=2&limit=55 ");
    // Page 2 was asked for, but the reply says 3, and the reply's figure is the one kept.
    EXPECT_EQ(found.page, 3);
    EXPECT_EQ(found.pageCount, 9);
    EXPECT_EQ(found.total, 200);
}

TEST_F(StreamingApiTest, RecordsAndTheirTypeRules) {
    Json answer;
    // Holds answer by reference, so assigning to it between two runTask calls changes the next
    // reply.
    first.handle([&](const httplib::Request&, httplib::Response& response) { reply(response, answer); });

    answer = Json{{"code", 1},
                  {"list", Json::array({Json{{"id", 1}}, Json{{"id", 2}}, Json{{"id", 3}}, Json{{"id", 4}},
                                        Json{{"id", 5}}, Json{{"id", 6}}, Json{{"id", 7}}})}};
    const VideoPage page = runTask(api->listPage(1));
    // The reply has no paging fields: the page comes out as 1, the page count as 0, and the total
    // as the length of the list, here 7.
    EXPECT_EQ(page.page, 1);
    EXPECT_EQ(page.pageCount, 0);
    EXPECT_EQ(page.total, 7);

    const struct {
        Json reply;
        const char* what;
    } typeFailures[] = {
        {Json{{"code", 1}, {"page", "2"}}, "page as a string"},
        {Json{{"code", 1}, {"limit", "24"}}, "limit as a string"},
        {Json{{"code", 1}, {"list", Json::array({1})}}, "a list element that is not an object"},
        {Json{{"code", 1}, {"list", Json::array({Json{{"pid", "x"}}})}}, "pid as a string"},
    };
    for (const auto& c : typeFailures) {
        answer = c.reply;
        EXPECT_THROW(runTask(api->listPage(1)), TypeError) << c.what;
        // A type failure is not a node fault: no failover happened.
        EXPECT_EQ(endpoints->currentNode(), first.api()) << c.what;
    }

    // Of four entries two remain: the blank name and the bare 5 are skipped, while the last is
    // kept without an id and with its leading space.
    answer = Json{{"code", 1},
                  {"data", Json{{"types", Json::array({Json{{"id", 1}, {"name", "电影"}},
                                                       Json{{"name", "  "}}, 5, Json{{"name", " 剧集"}}})}}}};
    const auto categories = runTask(api->categories());
    ASSERT_EQ(categories.size(), 2);
    EXPECT_EQ(categories[1].name, QStringLiteral(" 剧集"));
    // An id of the wrong type raises an error, where an entry that is no object was merely
    // skipped.
    answer = Json{{"code", 1}, {"data", Json{{"types", Json::array({Json{{"id", "1"}, {"name", "x"}}})}}}};
    EXPECT_THROW(runTask(api->categories()), TypeError);

    answer =
        Json{{"code", 1},
             {"data", Json{{"id", 9},
                           {"name", "片名"},
                           {"source", "other"},
                           {"area", "大陆"},
                           {"content", "简介"},
                           {"play", "第1集$http://a/1.m3u8#第2集$http://a/2.m3u8$$$第1集$http://b/1.m3u8"},
                           {"like", Json::array({Json{{"id", 3}}, "skip me", 4})}}}};
    const VideoDetail detail = runTask(api->detail(QStringLiteral("9")));
    EXPECT_EQ(detail.summary.source, QStringLiteral("other"));
    EXPECT_EQ(detail.area, QStringLiteral("大陆"));
    // "$$$" separates the play lines, "#" the episodes in a line, and "$" a name from its address:
    // two episodes in the first line and one in the second make three.
    EXPECT_EQ(detail.episodes.size(), 3);
    // Entries that are not objects are skipped here, whereas in a list reply they raise TypeError.
    ASSERT_EQ(detail.like.size(), 1);
    // A related title without a source takes the node's "s", not the "other" of the title it
    // belongs to.
    EXPECT_EQ(detail.like[0].source, QStringLiteral("s"));
    answer = Json{{"code", 1}, {"data", Json::array()}};
    EXPECT_THROW(runTask(api->detail(QStringLiteral("9"))), TypeError);
}

TEST_F(StreamingApiTest, ConfigKeepsSupportAndPages) {
    Json answer = Json{{"code", 1},
                       {"data", Json{{"support", " https://help.example.com/ "},
                                     {"pages", Json::array({"https://r.example/", "", "https://r.example/",
                                                            " https://m.example/ "})}}}};
    first.handle([&](const httplib::Request&, httplib::Response& response) { reply(response, answer); });
    const Json config = runTask(api->config());
    // The caller gets the configuration as sent, spaces included; trimming applies only to what is
    // stored.
    EXPECT_EQ(textOf(config, "support"), QStringLiteral(" https://help.example.com/ "));
    // Of the four pages two are stored, in the order they came: the empty one and the repeat are
    // dropped, and the last is trimmed.
    const RuntimeClientConfig stored{
        QStringLiteral("https://help.example.com/"),
        {QStringLiteral("https://r.example/"), QStringLiteral("https://m.example/")}};
    EXPECT_EQ(RuntimeConfigService::load(store), stored);
    // A configuration without them never erases what was stored.
    answer = Json{{"code", 1}, {"data", Json{{"latest_version", "1.0.0"}}}};
    runTask(api->config());
    EXPECT_EQ(RuntimeConfigService::load(store), stored);
    answer = Json{{"code", 1}, {"data", Json{{"pages", "https://r.example/"}}}};
    EXPECT_THROW(runTask(api->config()), TypeError);
}

TEST_F(StreamingApiTest, PlaybackReport) {
    const struct {
        int status;
        std::string body;
        // Success shows the server's msg or, without one, a fixed thank-you text.
        const char* message; // the acknowledgement, or the failure's text
        bool ok;
    } cases[] = {
        {200, R"({"code":200})", "收到反馈，将会尽快处理。", true},
        {200, R"({"code":200,"msg":"谢谢"})", "谢谢", true},
        {200, R"({"code":1})", "报告提交失败", false},
        {200, R"({"code":0,"msg":"太频繁"})", "太频繁", false},
        {500, R"({"code":200})", "Bad state: report HTTP 500", false},
    };
    for (const auto& c : cases) {
        first.handle([&](const httplib::Request&, httplib::Response& response) {
            // Were a failed report to look for another node, it would now find the second one, and
            // the last check would see the request.
            first.failPings();
            response.status = c.status;
            response.set_content(c.body, "application/json");
        });
        QString text;
        bool ok = true;
        try {
            text = runTask(api->reportPlayback(QStringLiteral("客户端 1.0"), QStringLiteral("无法播放"),
                                               QStringLiteral("片名"), QStringLiteral("s/9/1")));
        } catch (const std::exception& error) {
            ok = false;
            text = QString::fromUtf8(error.what());
        }
        // A report succeeds on code 200, not on the catalog's code 1, and an HTTP 500 fails it
        // even when the body says 200.
        EXPECT_EQ(ok, c.ok) << c.body;
        EXPECT_EQ(text, QString::fromUtf8(c.message)) << c.body;
    }
    const auto requests = first.requests();
    // One request per case, all on the first node, although its probes have failed since the first
    // case.
    ASSERT_EQ(requests.size(), std::size(cases));
    // The form is sent as play, content, url, title, while the arguments are content, play, title,
    // url.
    EXPECT_EQ(
        requests[0],
        "POST /watch/report/? play=%E6%97%A0%E6%B3%95%E6%92%AD%E6%94%BE&content=%E5%AE%A2%E6%88%B7%E7%AB%AF%"
        "201.0&url=s%2F9%2F1&title=%E7%89%87%E5%90%8D");
    // One attempt only: the failures never reached the second node.
    EXPECT_TRUE(second.requests().empty());
}
