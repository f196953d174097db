// The endpoint manager against real directories and nodes: several local HTTP servers on separate
// ports play the directories and the API nodes; delays make arrival order deterministic.

#include "core/errors.h"
#include "core/json_text.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "services/endpoint_manager.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringEncoder>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

// A fixed start in milliseconds lets the tests compare stored times exactly.
constexpr qint64 kStart = 1'700'000'000'000;
constexpr qint64 kHourMs = 3600 * 1000;

// One route on its own server whose answer a test can change; counts the requests it gets.
class Endpoint {
public:
    explicit Endpoint(const std::string& path) : m_path(path) {
        // One request per connection: a kept-alive connection would hold the server's stop for seconds.
        m_server.server().set_keep_alive_max_count(1);
        // The handler runs on the server's threads while the test changes the answer from its own.
        // The answer and the query flag are therefore guarded by the mutex, and the counter and
        // the release flag are atomic.
        m_server.server().Get(path, [this](const httplib::Request& request, httplib::Response& response) {
            // Counted on arrival, before the delay, so slow, silent and broken answers count as
            // requests too.
            ++m_hits;
            {
                std::lock_guard lock(m_mutex);
                // True only if ac=ping is the sole parameter.
                m_lastQuery = request.params.size() == 1 && request.get_param_value("ac") == "ping";
            }
            // The answer is copied before the delay. A test that changes it meanwhile affects the
            // next request and not the one waiting, and the lock is not held while the handler
            // sleeps.
            Answer answer;
            {
                std::lock_guard lock(m_mutex);
                answer = m_answer;
            }
            const auto until = std::chrono::steady_clock::now() + answer.delay;
            // A normal answer leaves the loop when its delay is over. A silent one stays until the
            // destructor sets m_released, and polls every 5 ms to notice it.
            while (std::chrono::steady_clock::now() < until || (answer.silent && !m_released))
                std::this_thread::sleep_for(5ms);
            if (m_released && answer.silent)
                return;
            response.status = answer.status;
            if (answer.truncated) {
                // The announced length is 100 bytes more than the body, and only half the body is
                // written. An 80-byte body is announced as 180 bytes and breaks off after 40, so
                // the client sees an incomplete reply and not merely bad JSON.
                const std::string body = answer.body;
                response.set_content_provider(body.size() + 100, "application/json",
                                              [body](size_t, size_t, httplib::DataSink& sink) {
                                                  sink.write(body.data(), body.size() / 2);
                                                  return false; // drop the connection mid-body
                                              });
                return;
            }
            response.set_content(answer.body, answer.contentType);
        });
        m_server.start();
    }
    // The flag is set before the members are destroyed. Stopping the server waits for its
    // handlers, and a silent one would otherwise never return.
    ~Endpoint() { m_released = true; }

    void answer(const Json& body, int status = 200, std::chrono::milliseconds delay = 0ms) {
        answerText(body.dump(), status, delay);
    }
    // Replaces the whole answer, so silence, truncation and the content type go back to their
    // defaults. A call to setContentType must come after this one to have an effect.
    void answerText(const std::string& body, int status = 200, std::chrono::milliseconds delay = 0ms) {
        std::lock_guard lock(m_mutex);
        m_answer = Answer{body, status, delay};
    }
    void truncate(const Json& body) {
        std::lock_guard lock(m_mutex);
        m_answer = Answer{body.dump(), 200, 0ms, false, true};
    }
    // Unlike answer(), this keeps the rest of the answer; it lasts until the next answer() or
    // truncate() replaces it.
    void silence() {
        std::lock_guard lock(m_mutex);
        m_answer.silent = true;
    }
    void setContentType(const std::string& type) {
        std::lock_guard lock(m_mutex);
        m_answer.contentType = type;
    }
    QString url() const { return m_server.base() + QString::fromStdString(m_path); }
    QString base() const { return m_server.base(); }
    int hits() const { return m_hits; }
    bool lastQueryWasPing() {
        std::lock_guard lock(m_mutex);
        return m_lastQuery;
    }

private:
    // answerText() and truncate() fill these fields by position, so their order must not change
    // without changing those calls.
    struct Answer {
        std::string body = "{}";
        int status = 200;
        std::chrono::milliseconds delay{0};
        bool silent = false;
        bool truncated = false;
        std::string contentType = "application/json";
    };
    std::string m_path;
    std::mutex m_mutex;
    Answer m_answer;
    bool m_lastQuery = false;
    std::atomic<int> m_hits{0};
    std::atomic<bool> m_released{false};
    // Declared last: stopped and joined first, while the state above is still alive.
    LocalHttpServer m_server;
};

std::unique_ptr<Endpoint> directoryServer() {
    return std::make_unique<Endpoint>("/api_list/");
}
std::unique_ptr<Endpoint> nodeServer() {
    return std::make_unique<Endpoint>("/api/provide/");
}

Json source(const QString& id, const QString& name, const QString& url) {
    return Json{{"id", toStd(id)}, {"name", toStd(name)}, {"url", toStd(url)}};
}

Json directory(const std::string& group, const Json& sources) {
    return Json{{"code", 1}, {"api_version", 1}, {"group", group}, {"sources", sources}};
}

Json probeReply(const QString& sourceId) {
    return Json{{"code", 1}, {"api_version", 1}, {"source", toStd(sourceId)}};
}

// The form in which the manager reports a node. Tests hand it a bare base, the full path or extra
// slashes and expect this one address back.
QString apiOf(const Endpoint& node) {
    return node.base() + QStringLiteral("/api/provide/");
}

// Gives the exception's text, or an empty string if the task succeeded, so comparing with an empty
// error asserts success. Exceptions not derived from std::exception pass through.
template <typename Task> QString failureOf(Task&& task) {
    try {
        runTask(std::forward<Task>(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QStringList idsOf(const QList<StreamingSource>& sources) {
    QStringList ids;
    for (const auto& s : sources)
        ids.append(s.id);
    return ids;
}

QStringList urlsOf(const QList<ApiNode>& nodes) {
    QStringList urls;
    for (const auto& n : nodes)
        urls.append(n.url);
    return urls;
}

// Each test has its own profile and store. Managers made within one test share that store, so a
// second manager behaves like the program after a restart: it knows only what the first one saved.
class EndpointManagerTest : public ::testing::Test {
protected:
    // The clock stays at this time until a test advances it. Back-off times are then exact, and
    // probes measure a latency of 0.
    void SetUp() override { clock.setNowMs(kStart); }

    std::unique_ptr<EndpointManager> makeManager(QStringList directories) {
        return std::make_unique<EndpointManager>(store, http, clock, std::move(directories));
    }
    // A manager whose table holds one source "s" with the given nodes, selected.
    std::unique_ptr<EndpointManager> managerWithNodes(Endpoint& dir, const QList<Endpoint*>& nodes) {
        // Each node is listed as a separate entry with the id "s", and the manager merges them
        // into one source with several nodes.
        Json sources = Json::array();
        for (Endpoint* node : nodes)
            sources.push_back(source(QStringLiteral("s"), QStringLiteral("Source"), node->url()));
        dir.answer(directory("pool", sources));
        auto manager = makeManager({dir.url()});
        // The store has no table yet, so initialize() scans at once. The directory has one hit
        // when the manager is returned, which tests must include in their counts.
        runTask(manager->initialize());
        return manager;
    }
    std::optional<qint64> intKey(const char* key) { return store.getInt(QString::fromUtf8(key)); }

    testing_support::TempProfile profile;
    PreferenceStore store{profile.paths().preferencesFile()};
    HttpClient http;
    Clock clock;
};

} // namespace

TEST_F(EndpointManagerTest, MergesDirectoriesInArrivalOrder) {
    auto slow = directoryServer();
    auto fast = directoryServer();
    const QString n1 = QStringLiteral("https://n1.example/api/provide/");
    const QString n2 = QStringLiteral("https://n2.example/api/provide/");
    // Listed first but 300 ms late, so this directory's entries are merged second.
    slow->answer(directory("pool", Json::array({source("s1", "One", "n1.example"),
                                                source("later", "Same", "l.example"),
                                                source("named", "Named", "x.example")})),
                 200, 300ms);
    // "n1.example" from the slow directory and the full address with two trailing slashes here are
    // the same node once normalised. Source s1 thus ends with two nodes and not three, n2 before
    // n1 because that is the order of arrival.
    fast->answer(
        directory("chain,links",
                  Json::array({source("s1", "One", "n2.example"),
                               source("s1", "One", "https://n1.example/api/provide//"),
                               source("first", "Same", "f.example"), source("named", "", "y.example")})));
    auto manager = makeManager({slow->url(), fast->url()});
    const auto sources = runTask(manager->refreshSources(true));

    // Equal names keep arrival order; the fast directory's entries arrived first.
    EXPECT_EQ(idsOf(sources), QStringList({"named", "s1", "first", "later"}));
    const auto s1 = std::find_if(sources.begin(), sources.end(), [](const auto& s) { return s.id == u"s1"; });
    ASSERT_NE(s1, sources.end());
    EXPECT_EQ(urlsOf(s1->nodes), QStringList({n2, n1}));
    // The node carries the group text of the directory it came from.
    EXPECT_EQ(s1->nodes[0].group, QStringLiteral("chain,links"));
    // A scan does not probe, so the latency keeps its "not measured" value.
    EXPECT_EQ(s1->nodes[0].latencyMs, -1);
    // An empty name is filled from a later directory.
    EXPECT_EQ(sources[0].name, QStringLiteral("Named"));
    EXPECT_EQ(urlsOf(sources[0].nodes),
              QStringList({"https://y.example/api/provide/", "https://x.example/api/provide/"}));

    // The cache holds the sorted table; the selection went to the first by name and was stored.
    EXPECT_EQ(store.getString(QStringLiteral("streaming.sources.v3")), StreamingSource::toCacheText(sources));
    EXPECT_EQ(manager->selectedSourceId(), QStringLiteral("named"));
    EXPECT_EQ(store.getString(QStringLiteral("streaming.selected_source.v3")), QStringLiteral("named"));
    EXPECT_EQ(intKey("streaming.apilist.last_scan.v1"), kStart);
    // Success writes a zero; the tests tell that apart from a missing key, which means no scan was
    // recorded.
    EXPECT_EQ(intKey("streaming.apilist.failure_count.v1"), 0);
}

TEST_F(EndpointManagerTest, DirectoryRepliesThatAreRejectedOrBroken) {
    struct Case {
        const char* what;
        std::function<void(Endpoint&)> serve;
        QStringList ids; // empty: the scan must fail with the text below
        QString error;
    };
    // Shared by the failing rows: a directory that is refused and one that cannot be read end in
    // the same message.
    const QString empty = QStringLiteral("Bad state: All APIList nodes are unavailable or empty");
    const Json good = directory("pool", Json::array({source("a", "A", "a.example")}));
    // Rows with ids must give exactly those sources. In the second row the directory's " Chain "
    // is trimmed and lower-cased to "chain"; entry a, "CHAIN  ", matches it, while b names "pool"
    // and is dropped. The order within a combined group matters: "chain,pool" is refused here,
    // whereas "chain,links" is accepted in the test above.
    const Case cases[] = {
        {"no api_version",
         [](Endpoint& e) {
             e.answer(
                 Json{{"code", 1}, {"group", "pool"}, {"sources", Json::array({source("a", "A", "a")})}});
         },
         {},
         empty},
        {"group in another case and blanks",
         [](Endpoint& e) {
             e.answer(Json{{"code", 1},
                           {"api_version", 1},
                           {"group", " Chain "},
                           {"sources", Json::array({Json{{"id", "a"}, {"url", "a"}, {"group", "CHAIN  "}},
                                                    Json{{"id", "b"}, {"url", "b"}, {"group", "pool"}}})}});
         },
         {"a"},
         {}},
        {"chain,pool",
         [](Endpoint& e) { e.answer(directory("chain,pool", Json::array({source("a", "A", "a")}))); },
         {},
         empty},
        {"status 203 counts as an answer", [&](Endpoint& e) { e.answer(good, 203); }, {"a"}, {}},
        {"status 500", [&](Endpoint& e) { e.answer(good, 500); }, {}, empty},
        {"not JSON", [](Endpoint& e) { e.answerText("<html>"); }, {}, empty},
        {"truncated connection", [&](Endpoint& e) { e.truncate(good); }, {}, empty},
        {"sources not a list",
         [](Endpoint& e) {
             e.answer(directory("pool", Json{{"id", "a"}}));
         },
         {},
         empty},
        {"code as text",
         [](Endpoint& e) {
             e.answer(Json{{"code", "1"},
                           {"api_version", 1},
                           {"group", "pool"},
                           {"sources", Json::array({source("a", "A", "a")})}});
         },
         {},
         empty},
        {"file addresses are listed as they are (probes refuse them)",
         [](Endpoint& e) {
             e.answer(directory("pool", Json::array({source("f", "F", "file:///etc/passwd")})));
         },
         {"f"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = directoryServer();
        c.serve(*server);
        auto manager = makeManager({server->url()});
        if (c.ids.isEmpty()) {
            EXPECT_EQ(failureOf(manager->refreshSources(true)), c.error);
            // A failed scan must not leave a partial table behind.
            EXPECT_TRUE(manager->sources().isEmpty());
        } else {
            EXPECT_EQ(idsOf(runTask(manager->refreshSources(true))), c.ids);
        }
        // A bad reply is not asked for again within the same scan.
        EXPECT_EQ(server->hits(), 1);
    }
}

TEST_F(EndpointManagerTest, VersionMismatchOnlyWhenNothingUsableCame) {
    auto old = directoryServer();
    auto good = directoryServer();
    old->answer(Json{{"code", 1}, {"api_version", 2}, {"server_version", " 2.3.0 "}});
    good->answer(directory("pool", Json::array({source("a", "A", "a.example")})));

    // One usable directory is enough; the other's newer version is passed over without an error.
    auto mixed = makeManager({old->url(), good->url()});
    EXPECT_EQ(idsOf(runTask(mixed->refreshSources(true))), QStringList({"a"}));

    // The outdated client's only directory now speaks version 2, so the specific exception
    // replaces the general "unavailable" text.
    auto manager = makeManager({old->url()});
    try {
        runTask(manager->refreshSources(true));
        FAIL() << "expected a version mismatch";
    } catch (const ApiVersionMismatchException& mismatch) {
        EXPECT_EQ(mismatch.serverApiVersion(), 2);
        // The reply's " 2.3.0 " comes back trimmed.
        EXPECT_EQ(mismatch.serverVersion(), QStringLiteral("2.3.0"));
        EXPECT_EQ(mismatch.text(),
                  QStringLiteral("API 版本不兼容：当前客户端 API v1，服务器 API v2。请升级客户端。"));
    }
    // A version mismatch is booked like any failed scan. The mixed scan before it succeeded and
    // left the count at 0, so this is the first failure and brings the first hold, 300 seconds.
    EXPECT_EQ(intKey("streaming.apilist.failure_count.v1"), 1);
    EXPECT_EQ(intKey("streaming.apilist.next_retry_at.v1"), kStart + 300'000);
    // The earlier table stays.
    EXPECT_TRUE(manager->sources().isEmpty());
}

TEST_F(EndpointManagerTest, NoDirectoryConfiguredRecordsNothing) {
    // Blank entries count as no directory at all.
    auto manager = makeManager({QStringLiteral("  "), QString()});
    EXPECT_EQ(failureOf(manager->refreshSources(true)),
              QStringLiteral("Bad state: No APIList URL configured"));
    // The key is absent, not zero: a missing configuration is no directory failure and must not
    // start a back-off.
    EXPECT_FALSE(intKey("streaming.apilist.failure_count.v1"));
    EXPECT_FALSE(manager->isRefreshing());
}

TEST_F(EndpointManagerTest, BackOffGrowsAndForcedScanIgnoresIt) {
    auto dir = directoryServer();
    dir->answer(directory("pool", Json::array({source("a", "A", "a.example")})));
    auto manager = makeManager({dir->url()});
    // A successful scan first, so there is a table that the failures below must leave alone.
    runTask(manager->refreshSources(true));
    dir->answer(Json{}, 503);

    // The hold after the n-th failure in a row, in seconds; from the fourth on it stays at one
    // hour.
    const qint64 backoffSeconds[] = {300, 900, 1800, 3600, 3600};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        clock.advanceMs(7 * kHourMs); // past any hold and the freshness window
        const int before = dir->hits();
        // The periodic step keeps a scan's failure to itself. runTask would rethrow it here and
        // end the test.
        runTask(manager->refreshIfDue());
        EXPECT_EQ(dir->hits(), before + 1);
        EXPECT_EQ(intKey("streaming.apilist.failure_count.v1"), n);
        // The hold counts from the time of the failure. After the third one, for example, the next
        // try is 1800 * 1000 ms from now.
        EXPECT_EQ(intKey("streaming.apilist.next_retry_at.v1"), clock.nowMs() + backoffSeconds[n - 1] * 1000);
    }
    // Held for 3600 s: neither the timer's step nor an unforced scan asks the directory.
    clock.advanceMs(3599 * 1000);
    // The fifth failure was 3599 seconds ago, so one second of its hold is left.
    const int held = dir->hits();
    runTask(manager->refreshIfDue());
    // An unforced scan under a hold answers with the table it has and does not throw.
    runTask(manager->refreshSources(false));
    EXPECT_EQ(dir->hits(), held);
    EXPECT_EQ(idsOf(manager->sources()), QStringList({"a"}));
    // A forced scan ignores the hold; success clears the bookkeeping.
    dir->answer(directory("pool", Json::array({source("b", "B", "b.example")})));
    EXPECT_EQ(idsOf(runTask(manager->refreshSources(true))), QStringList({"b"}));
    EXPECT_EQ(dir->hits(), held + 1);
    EXPECT_EQ(intKey("streaming.apilist.failure_count.v1"), 0);
    // The hold is removed outright, while the failure count is stored as 0.
    EXPECT_FALSE(intKey("streaming.apilist.next_retry_at.v1"));
    EXPECT_EQ(intKey("streaming.apilist.last_scan.v1"), clock.nowMs());
}

TEST_F(EndpointManagerTest, CachedTableIsFreshForSixHours) {
    auto dir = directoryServer();
    dir->answer(
        directory("pool", Json::array({source("a", "A", "a.example"), source("b", "B", "b.example")})));
    // The temporary manager is gone after this statement, and what remains is the cached table in
    // the store.
    runTask(makeManager({dir->url()})->refreshSources(true));
    ASSERT_EQ(dir->hits(), 1);

    clock.advanceMs(5 * kHourMs);
    // A different answer from here on, so any scan would show in the ids as well as in the hit
    // count.
    dir->answer(directory("pool", Json::array({source("c", "C", "c.example")})));
    auto manager = makeManager({dir->url()});
    runTask(manager->initialize());
    // Lets work that initialize() may have posted run before the hits are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(dir->hits(), 1);
    EXPECT_EQ(idsOf(manager->sources()), QStringList({"a", "b"}));
    EXPECT_EQ(manager->selectedSourceId(), QStringLiteral("a"));
    // The timer is found as a child object of the manager. It ticks every 300 seconds, and
    // refreshIfDue(), called directly below, decides whether a tick leads to a scan.
    const auto* timer = manager->findChild<QTimer*>();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 300'000);

    // Together with the five hours above this is one millisecond short of six hours, the last
    // moment at which the table is still fresh.
    clock.advanceMs(kHourMs - 1);
    runTask(manager->refreshIfDue());
    EXPECT_EQ(dir->hits(), 1);
    clock.advanceMs(1); // six hours to the millisecond: the next tick scans
    runTask(manager->refreshIfDue());
    EXPECT_EQ(dir->hits(), 2);
    EXPECT_EQ(idsOf(manager->sources()), QStringList({"c"}));
    // The selected source disappeared: the selection moved to the first by name and was stored.
    EXPECT_EQ(manager->selectedSourceId(), QStringLiteral("c"));
    EXPECT_EQ(store.getString(QStringLiteral("streaming.selected_source.v3")), QStringLiteral("c"));
}

TEST_F(EndpointManagerTest, InitializeRestoresSelectionAndScansOnlyWithoutCache) {
    auto dir = directoryServer();
    dir->answer(
        directory("pool", Json::array({source("z", "Zeta", "z.example"), source("b", "Beta", "b.example")})));
    auto first = makeManager({dir->url()});
    runTask(first->initialize()); // nothing cached: a forced scan
    EXPECT_EQ(dir->hits(), 1);
    // Sources are ordered by name and not by id or arrival: Beta comes before Zeta.
    EXPECT_EQ(first->selectedSourceId(), QStringLiteral("b"));
    // Written straight to the store, as a choice left over from an earlier run.
    store.setString(QStringLiteral("streaming.selected_source.v3"), QStringLiteral("z"));

    auto second = makeManager({dir->url()});
    runTask(second->initialize());
    EXPECT_EQ(second->selectedSourceId(), QStringLiteral("z"));
    EXPECT_EQ(dir->hits(), 1);

    // A stored id that is not in the table falls back to the first by name without being written.
    store.setString(QStringLiteral("streaming.selected_source.v3"), QStringLiteral("gone"));
    auto third = makeManager({dir->url()});
    runTask(third->initialize());
    EXPECT_EQ(third->selectedSourceId(), QStringLiteral("b"));
    // The fallback holds for this manager only. The stored id survives, so the old choice can
    // return if the source does.
    EXPECT_EQ(store.getString(QStringLiteral("streaming.selected_source.v3")), QStringLiteral("gone"));

    EXPECT_EQ(failureOf(third->selectSource(QStringLiteral("nope"))),
              QStringLiteral("Bad state: Unknown source: nope"));
    // A damaged cache is ignored and the table stays empty until a scan.
    store.setString(QStringLiteral("streaming.sources.v3"), QStringLiteral("{\"not\":\"a list\"}"));
    // With the cache unusable initialize() has to scan, and the failing directory makes that
    // scan's error the outcome of initialize().
    dir->answer(Json{}, 500);
    auto fourth = makeManager({dir->url()});
    EXPECT_EQ(failureOf(fourth->initialize()),
              QStringLiteral("Bad state: All APIList nodes are unavailable or empty"));
}

TEST_F(EndpointManagerTest, PinnedThenLastWorkingThenFastest) {
    auto dir = directoryServer();
    auto n1 = nodeServer();
    auto n2 = nodeServer();
    auto pinned = nodeServer();
    for (Endpoint* node : {n1.get(), n2.get(), pinned.get()})
        node->answer(probeReply(QStringLiteral("s")));
    auto manager = managerWithNodes(*dir, {n1.get(), n2.get()});

    // The pin is given as a bare base address and is kept in its completed form. It need not be
    // among the nodes the directory lists.
    manager->setManualNode(QStringLiteral("s"), pinned->base());
    EXPECT_EQ(manager->manualNode(QStringLiteral("s")), apiOf(*pinned));
    EXPECT_EQ(runTask(manager->resolve()), apiOf(*pinned));
    EXPECT_EQ(manager->currentNode(), apiOf(*pinned));
    EXPECT_TRUE(pinned->lastQueryWasPing());
    // While the pinned node answers, the others are not even probed.
    EXPECT_EQ(n1->hits() + n2->hits(), 0);
    // A pinned node that works is also remembered as the last working one.
    EXPECT_EQ(store.getString(QStringLiteral("streaming.last_working_node.v3.s")), apiOf(*pinned));

    // The pin stops answering; the last working node answers and is used, the pin stays.
    pinned->answer(Json{}, 502);
    // Puts n2 in the place where the pin's address was just stored, so the second choice differs
    // from the first.
    store.setString(QStringLiteral("streaming.last_working_node.v3.s"), apiOf(*n2));
    manager->setManualNode(QStringLiteral("s"), pinned->url());
    // Setting the pin drops the node in use, so the next resolve() has to choose again.
    EXPECT_FALSE(manager->currentNode());
    EXPECT_EQ(runTask(manager->resolve()), apiOf(*n2));
    // The last working node is tried alone before any general probing, so n1 has still not been
    // asked.
    EXPECT_EQ(n1->hits(), 0);
    EXPECT_EQ(manager->manualNode(QStringLiteral("s")), apiOf(*pinned));

    // failover forgets the last working node and chooses by probing.
    n2->answer(probeReply(QStringLiteral("s")), 200, 150ms);
    EXPECT_EQ(runTask(manager->failover()), apiOf(*n1));
    EXPECT_EQ(store.getString(QStringLiteral("streaming.last_working_node.v3.s")), apiOf(*n1));

    // Passing no address removes the pin. The source's own node list is unaffected by having had
    // one.
    manager->setManualNode(QStringLiteral("s"), std::nullopt);
    EXPECT_FALSE(manager->manualNode(QStringLiteral("s")));
    EXPECT_EQ(urlsOf(manager->selectedNodes()), QStringList({apiOf(*n1), apiOf(*n2)}));
}

TEST_F(EndpointManagerTest, EqualLatenciesResolvedByFinishingOrder) {
    // The pinned clock makes every latency 0; the servers' delays decide the finishing order.
    auto dir = directoryServer();
    auto late = nodeServer();
    auto early = nodeServer();
    auto middle = nodeServer();
    auto silent = nodeServer();
    late->answer(probeReply(QStringLiteral("s")), 200, 250ms);
    early->answer(probeReply(QStringLiteral("s")), 200, 20ms);
    middle->answer(probeReply(QStringLiteral("s")), 200, 120ms);
    // A node that does not answer must not keep the others from being chosen.
    silent->silence();
    // The winner is second in the list, so list order cannot explain the result.
    auto manager = managerWithNodes(*dir, {late.get(), early.get(), middle.get(), silent.get()});
    const auto node = runTask(manager->pickFastest(QStringLiteral("s"), manager->selectedNodes()));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->url, apiOf(*early));
    EXPECT_EQ(node->latencyMs, 0);
    EXPECT_EQ(node->group, QStringLiteral("pool"));
}

TEST_F(EndpointManagerTest, FastestMeasuredNodeWins) {
    // The fixture's clock stands still and would measure 0 for both nodes, so this test takes one
    // that runs.
    Clock realClock;
    auto fast = nodeServer();
    auto slow = nodeServer();
    fast->answer(probeReply(QStringLiteral("s")), 200, 40ms);
    slow->answer(probeReply(QStringLiteral("s")), 200, 300ms);
    EndpointManager manager(store, http, realClock, {});
    // The third entry is the second one's address with extra slashes. After normalising, the two
    // are one node.
    const QList<ApiNode> nodes = {{QStringLiteral("pool"), slow->base(), -1},
                                  {QStringLiteral("chain"), fast->base(), -1},
                                  {QStringLiteral("links"), fast->url() + QStringLiteral("//"), -1}};
    const auto node = runTask(manager.pickFastest(QStringLiteral("s"), nodes));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->url, apiOf(*fast));
    // Two nodes with one address are probed once, with the later node's group.
    EXPECT_EQ(node->group, QStringLiteral("links"));
    EXPECT_EQ(fast->hits(), 1);
    // The server's 40 ms delay is the lower limit. The upper one is generous so that a busy
    // machine does not fail the test.
    EXPECT_GE(node->latencyMs, 40);
    EXPECT_LT(node->latencyMs, 3000);
}

TEST_F(EndpointManagerTest, ProbeAnswersThatDoNotCount) {
    struct Case {
        const char* what;
        Json body;
        int status;
    };
    const Case cases[] = {
        {"status 204 with a valid body", probeReply(QStringLiteral("s")), 204},
        {"status 500", probeReply(QStringLiteral("s")), 500},
        {"another source", probeReply(QStringLiteral("other")), 200},
        {"code 0", Json{{"code", 0}}, 200},
        {"api_version as text", Json{{"code", 1}, {"api_version", "1"}}, 200},
        {"not an object", Json::array({1}), 200},
    };
    // Probing works on the address it is given, so neither a directory nor a table is needed.
    auto manager = makeManager({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto node = nodeServer();
        node->answer(c.body, c.status);
        EXPECT_FALSE(runTask(manager->probe(QStringLiteral("s"), node->url())));
        // The request did reach the node, so it was the reply that was turned down, and it was not
        // tried again.
        EXPECT_EQ(node->hits(), 1);
    }
    // A refused connection, an address that is not HTTP and a blank one all give an empty result
    // rather than an exception.
    EXPECT_FALSE(runTask(manager->probe(
        QStringLiteral("s"), QStringLiteral("http://127.0.0.1:%1").arg(testing_support::closedPort()))));
    EXPECT_FALSE(runTask(manager->probe(QStringLiteral("s"), QStringLiteral("file:///etc/hostname"))));
    EXPECT_FALSE(runTask(manager->probe(QStringLiteral("s"), QStringLiteral("  "))));
    auto fine = nodeServer();
    // The version may be missing, though not given as text, and the source id is compared after
    // trimming.
    fine->answer(Json{{"code", 1}, {"source", " s "}});
    const auto node = runTask(manager->probe(QStringLiteral("s"), fine->base(), QStringLiteral("pool")));
    ASSERT_TRUE(node);
    EXPECT_EQ(*node, (ApiNode{QStringLiteral("pool"), apiOf(*fine), 0}));
}

TEST_F(EndpointManagerTest, AnotherSourcesNodeIsNeverChosen) {
    auto dir = directoryServer();
    auto foreign = nodeServer();
    auto own = nodeServer();
    // The foreign node answers 100 ms before the right one, so speed alone would choose it.
    foreign->answer(probeReply(QStringLiteral("other")));
    own->answer(probeReply(QStringLiteral("s")), 200, 100ms);
    auto manager = managerWithNodes(*dir, {foreign.get(), own.get()});
    EXPECT_EQ(runTask(manager->resolve()), apiOf(*own));
}

TEST_F(EndpointManagerTest, VersionTwoFromAnyNodeFailsResolve) {
    auto dir = directoryServer();
    auto fine = nodeServer();
    auto newer = nodeServer();
    fine->answer(probeReply(QStringLiteral("s")));
    // The mismatch arrives 100 ms after the good reply. resolve() can therefore not settle for the
    // first valid answer; it has to hear the other node too.
    newer->answer(Json{{"code", 1}, {"api_version", 2}, {"server_version", "4.0"}}, 200, 100ms);
    auto manager = managerWithNodes(*dir, {fine.get(), newer.get()});
    try {
        runTask(manager->resolve());
        FAIL() << "expected a version mismatch";
    } catch (const ApiVersionMismatchException& mismatch) {
        EXPECT_EQ(mismatch.serverApiVersion(), 2);
        EXPECT_EQ(mismatch.serverVersion(), QStringLiteral("4.0"));
    }
    // The good node was not adopted although it had answered.
    EXPECT_FALSE(manager->currentNode());
    // A pinned node with another version ends resolve the same way.
    manager->setManualNode(QStringLiteral("s"), newer->url());
    EXPECT_THROW(runTask(manager->resolve()), ApiVersionMismatchException);
    // The single hit is from the first resolve(): a mismatch at the pinned node ends the second
    // one before other nodes are probed.
    EXPECT_EQ(fine->hits(), 1);
}

TEST_F(EndpointManagerTest, SilentNodesCauseOneRescanAndASecondRound) {
    auto dir = directoryServer();
    auto n1 = nodeServer();
    auto n2 = nodeServer();
    n1->answer(Json{}, 500);
    // The body is valid, yet the status alone rules it out.
    n2->answer(probeReply(QStringLiteral("s")), 503);
    auto manager = managerWithNodes(*dir, {n1.get(), n2.get()});
    ASSERT_EQ(dir->hits(), 1);
    // The run goes: both nodes fail, the directory is scanned again, and both fail once more. That
    // makes two hits on the directory, counting the one from the setup, and two on each node, with
    // no third round.
    EXPECT_EQ(failureOf(manager->resolve()),
              QStringLiteral("Bad state: All nodes for source s are unavailable"));
    EXPECT_EQ(dir->hits(), 2);
    EXPECT_EQ(n1->hits(), 2);
    EXPECT_EQ(n2->hits(), 2);

    // When the rescan brings a working node, the second round finds it.
    auto n3 = nodeServer();
    n3->answer(probeReply(QStringLiteral("s")));
    dir->answer(directory("pool", Json::array({source("s", "Source", n3->url())})));
    // The table still holds the two dead nodes at first. Only after the rescan, the directory's
    // third hit, is n3 known.
    EXPECT_EQ(runTask(manager->resolve()), apiOf(*n3));
    EXPECT_EQ(dir->hits(), 3);

    // The rescan's failure is resolve's failure.
    n3->answer(Json{}, 500);
    dir->answer(Json{}, 500);
    // n3, remembered as working, has failed as well. With the directory down, the scan's message
    // takes the place of the one about the source's nodes.
    EXPECT_EQ(failureOf(manager->failover()),
              QStringLiteral("Bad state: All APIList nodes are unavailable or empty"));
}

TEST_F(EndpointManagerTest, AForcedScanWhileAScanRunsTakesThatScansResult) {
    auto dir = directoryServer();
    dir->answer(directory("pool", Json::array({source("a", "A", "a.example")})), 200, 200ms);
    auto manager = makeManager({dir->url()});
    // The task starts running when it is made, before anyone waits for it, as the next line shows.
    auto scan = manager->refreshSources(true);
    EXPECT_TRUE(manager->isRefreshing());
    // A second forced scan waits for the running one and answers with its table.
    EXPECT_EQ(idsOf(runTask(manager->refreshSources(true))), QStringList({"a"}));
    EXPECT_EQ(idsOf(runTask(std::move(scan))), QStringList({"a"}));
    // Two forced scans, one request.
    EXPECT_EQ(dir->hits(), 1);

    // An unforced one does not wait: it answers with the table as it is.
    dir->answer(directory("pool", Json::array({source("b", "B", "b.example")})), 200, 200ms);
    auto next = manager->refreshSources(true);
    // The scan for b is still held back by its 200 ms delay, so the answer is the old table.
    EXPECT_EQ(idsOf(runTask(manager->refreshSources(false))), QStringList({"a"}));
    EXPECT_TRUE(manager->isRefreshing());
    EXPECT_EQ(idsOf(runTask(std::move(next))), QStringList({"b"}));
    EXPECT_EQ(dir->hits(), 2);
}

TEST_F(EndpointManagerTest, SelectSourceResolvesAndALateChoiceDoesNotLeakAcrossSources) {
    auto dir = directoryServer();
    auto slowA = nodeServer();
    auto fastB = nodeServer();
    slowA->answer(probeReply(QStringLiteral("a")), 200, 300ms);
    fastB->answer(probeReply(QStringLiteral("b")));
    // The names put "a" first, so it becomes the selected source after the scan.
    dir->answer(
        directory("pool", Json::array({source("a", "A", slowA->url()), source("b", "B", fastB->url())})));
    auto manager = makeManager({dir->url()});
    runTask(manager->initialize());
    ASSERT_EQ(manager->selectedSourceId(), QStringLiteral("a"));

    // Left pending on purpose: the node needs 300 ms to answer, and the selection changes in the
    // meantime.
    auto resolvingA = manager->resolve();
    runTask(manager->selectSource(QStringLiteral("b")));
    EXPECT_EQ(manager->currentNode(), apiOf(*fastB));
    // The caller who asked for a's node still gets it, although "b" is selected by now.
    EXPECT_EQ(runTask(std::move(resolvingA)), apiOf(*slowA));
    // The choice for "a" finished after the switch: it is remembered for "a" but not used for "b".
    EXPECT_EQ(manager->currentNode(), apiOf(*fastB));
    EXPECT_EQ(store.getString(QStringLiteral("streaming.last_working_node.v3.a")), apiOf(*slowA));
    EXPECT_EQ(store.getString(QStringLiteral("streaming.selected_source.v3")), QStringLiteral("b"));
}

TEST_F(EndpointManagerTest, RecoveryCodeWithASilentFirstDirectory) {
    auto silent = directoryServer();
    auto valid = directoryServer();
    silent->silence();
    valid->answer(directory("pool,links", Json::array({source("r", "Recovered", "r.example")})));
    // A charset after the media type must not make the directory unreadable.
    valid->setContentType("application/json; charset=utf-8");
    // The first address is only a base and the second a full one; both are stored with the
    // directory path added.
    const Json payload = {
        {"v", 1}, {"type", "streaming_apilist"}, {"api_list", {toStd(silent->base()), toStd(valid->url())}}};
    // Blanks around the prefix are tolerated, and so is base64 without its padding. The next test
    // uses codes that keep the padding.
    const QString code =
        QStringLiteral(" STR1:  ") +
        QString::fromLatin1(QByteArray::fromStdString(payload.dump())
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    auto manager = makeManager({});
    QElapsedTimer elapsed;
    elapsed.start();
    runTask(manager->importRecoveryCode(code));
    // The silent directory is given up only after its time limit, so the import cannot be quicker
    // than this. It shows that the wait really took place.
    EXPECT_GE(elapsed.elapsed(), 5900);
    // One usable directory is enough for the code to be accepted. The silent one is stored too,
    // and the order is that of the code.
    EXPECT_EQ(store.getStringList(QStringLiteral("streaming.recovery_api_lists.v1")),
              QStringList({silent->url(), valid->url()}));
    EXPECT_EQ(manager->effectiveApiLists(), QStringList({silent->url(), valid->url()}));
    // The forced scan after storing read the directory again (the check was the first request).
    EXPECT_EQ(valid->hits(), 2);
    EXPECT_EQ(idsOf(manager->sources()), QStringList({"r"}));
}

TEST_F(EndpointManagerTest, RecoveryDirectoryChecks) {
    auto dir = directoryServer();
    const auto codeFor = [](const QString& address) {
        const Json payload = {{"v", 1}, {"type", "streaming_apilist"}, {"api_list", {toStd(address)}}};
        return QStringLiteral("STR1:") +
               QString::fromLatin1(
                   QByteArray::fromStdString(payload.dump()).toBase64(QByteArray::Base64UrlEncoding));
    };
    // The import ends with a scan. This working directory lets that scan succeed in the last row,
    // whose own directory has no sources.
    auto builtin = directoryServer();
    builtin->answer(directory("pool", Json::array({source("b", "Built-in", "b.example")})));
    auto manager = makeManager({builtin->url()});
    const QString refused = QStringLiteral("Bad state: 恢复码中的 APIList 均不可用");

    struct Case {
        const char* what;
        Json body;
        int status;
        QString error;
    };
    // The recovery check is stricter than a scan: status 201 is refused here, while the scan test
    // accepts 203. "links,pool" fails because the group names are in the wrong order; "pool,links"
    // passed in the test above.
    const Case cases[] = {
        {"no api_version", Json{{"code", 1}, {"group", "pool"}, {"sources", Json::array()}}, 200, refused},
        {"status 201", directory("pool", Json::array()), 201, refused},
        {"sources absent", Json{{"code", 1}, {"api_version", 1}, {"group", "pool"}}, 200, refused},
        {"group out of order", directory("links,pool", Json::array()), 200, refused},
        // Passes the check though a scan of it alone finds nothing; the built-in directory fills the table.
        {"empty sources", directory("chain", Json::array()), 200, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row starts without a stored list, so the check below depends on that row alone.
        store.remove(QStringLiteral("streaming.recovery_api_lists.v1"));
        dir->answer(c.body, c.status);
        EXPECT_EQ(failureOf(manager->importRecoveryCode(codeFor(dir->base()))), c.error);
        // The list is stored exactly when the import succeeds; a refused code leaves nothing
        // behind.
        EXPECT_EQ(store.contains(QStringLiteral("streaming.recovery_api_lists.v1")), c.error.isEmpty());
    }
    EXPECT_EQ(idsOf(manager->sources()), QStringList({"b"}));

    // A rescan failure after storing is the import's failure; the list stays.
    auto lonely = makeManager({});
    store.remove(QStringLiteral("streaming.recovery_api_lists.v1"));
    EXPECT_EQ(failureOf(lonely->importRecoveryCode(codeFor(dir->url()))),
              QStringLiteral("Bad state: All APIList nodes are unavailable or empty"));
    EXPECT_EQ(store.getStringList(QStringLiteral("streaming.recovery_api_lists.v1")),
              QStringList({dir->url()}));
    EXPECT_EQ(failureOf(lonely->importRecoveryCode(QStringLiteral("STR2:abc"))),
              QStringLiteral("恢复码前缀错误"));
}

// A directory in the charset it declares is read the same way by the recovery check and the scan.
TEST_F(EndpointManagerTest, DirectoryInADeclaredCharsetIsScanned) {
    auto dir = directoryServer();
    QStringEncoder gbk("GBK");
    // Qt's GBK codec depends on how Qt was built, so its absence is reported here and not as a
    // puzzling failure later.
    ASSERT_TRUE(gbk.isValid());
    const Json reply = directory("pool", Json::array({source("gb", "国标源", "gb.example")}));
    const QByteArray body = gbk(QString::fromStdString(reply.dump()));
    ASSERT_NE(body, QByteArray::fromStdString(reply.dump())); // really not UTF-8
    dir->answerText(body.toStdString());
    // Must follow answerText(), which sets the content type back to plain JSON.
    dir->setContentType("application/json; charset=GBK");
    const Json payload = {{"v", 1}, {"type", "streaming_apilist"}, {"api_list", {toStd(dir->url())}}};
    const QString code =
        QStringLiteral("STR1:") +
        QString::fromLatin1(
            QByteArray::fromStdString(payload.dump()).toBase64(QByteArray::Base64UrlEncoding));
    auto manager = makeManager({});
    // The import reads the directory twice, for the check and for the scan, so both readers have
    // to honour the charset.
    runTask(manager->importRecoveryCode(code));
    const auto sources = manager->sources();
    ASSERT_EQ(idsOf(sources), QStringList({"gb"}));
    EXPECT_EQ(sources[0].name, QStringLiteral("国标源"));
    EXPECT_EQ(runTask(manager->discoverServices()).size(), 1);
}

// A cached table whose nodes are all dead, and a background rescan already running when resolve
// needs its forced one: resolve takes that scan's result instead of failing at once, and the
// command-line program waits for it too.
TEST_F(EndpointManagerTest, StaleDeadTableWaitsForTheRunningScan) {
    auto dir = directoryServer();
    // Nothing listens on this port, so a probe is refused at once.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(testing_support::closedPort());
    dir->answer(directory("pool", Json::array({source("s", "S", dead)})));
    // Caches the table with the dead node, as an earlier run of the program would have left it.
    runTask(makeManager({dir->url()})->refreshSources(true));
    auto alive = nodeServer();
    alive->answer(probeReply(QStringLiteral("s")));
    // The rescan's answer comes late, well after the dead node has been refused.
    dir->answer(directory("pool", Json::array({source("s", "S", alive->url())})), 200, 400ms);

    // Seven hours are past the six for which a table counts as fresh.
    clock.advanceMs(7 * kHourMs);
    auto manager = makeManager({dir->url()});
    // initialize() returns with the cached table and does not wait for the rescan it started.
    runTask(manager->initialize());
    ASSERT_TRUE(manager->isRefreshing()); // the stale table started a background rescan
    EXPECT_EQ(runTask(manager->resolve()), apiOf(*alive));
    EXPECT_EQ(dir->hits(), 2); // the forced rescan was the running one
    // The manager goes before the program opens the same profile, so the two do not work on the
    // store together.
    manager.reset();

    // The same in the command-line program, which must not exit before the scan has stored its table.
    dir->answer(directory("pool", Json::array({source("s", "S", dead)})));
    runTask(makeManager({dir->url()})->refreshSources(true));
    store.remove(QStringLiteral("streaming.apilist.last_scan.v1")); // stale for the program's own clock
    // The node found above is alive. If it were still remembered, the program could resolve
    // without needing the scan.
    store.remove(QStringLiteral("streaming.last_working_node.v3.s"));
    dir->answer(directory("pool", Json::array({source("s", "S", alive->url())})), 200, 400ms);
    QProcess cli;
    // The program shares the profile directory, and with it the cached table, but runs in its own
    // process with a real clock.
    cli.start(QStringLiteral(QUENNA_CLI),
              {QStringLiteral("--profile"), profile.dir(), QStringLiteral("--api-lists"), dir->url(),
               QStringLiteral("resolve")});
    // This blocks the test's thread, which does no harm because the directory and the node answer
    // on threads of their own.
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_TRUE(cli.readAllStandardOutput().contains(apiOf(*alive).toUtf8()));
    // The new table was written by the other process, so it must have been saved before that
    // process ended.
    EXPECT_TRUE(store.getString(QStringLiteral("streaming.sources.v3"))->contains(apiOf(*alive)));
}

// What a screen binds to: an object that follows the change signals always sees the manager's state.
TEST_F(EndpointManagerTest, ChangeSignalsLetAnObjectFollowTheState) {
    auto dir = directoryServer();
    auto a = nodeServer();
    auto b = nodeServer();
    a->answer(probeReply(QStringLiteral("a")));
    b->answer(probeReply(QStringLiteral("b")), 200, 100ms); // a finishes first
    dir->answer(directory("pool", Json::array({source("a", "A", a->url()), source("b", "B", b->url())})));
    auto manager = makeManager({dir->url()});

    QObject follower;
    QStringList seen;
    // The handlers read the manager's state from within the signal, so the new value must be in
    // place before the signal is sent. Otherwise the recorded text would show the old one.
    QObject::connect(manager.get(), &EndpointManager::selectedSourceChanged, &follower, [&] {
        seen.append(QStringLiteral("source ") + manager->selectedSourceId().value_or(QStringLiteral("-")));
    });
    QObject::connect(manager.get(), &EndpointManager::currentNodeChanged, &follower, [&] {
        seen.append(QStringLiteral("node ") + (manager->currentNode() == apiOf(*a)   ? QStringLiteral("a")
                                               : manager->currentNode() == apiOf(*b) ? QStringLiteral("b")
                                                                                     : QStringLiteral("-")));
    });
    QObject::connect(manager.get(), &EndpointManager::manualNodeChanged, &follower, [&](const QString& id) {
        seen.append(QStringLiteral("pin ") + id + u' ' +
                    manager->manualNode(id).value_or(QStringLiteral("-")).left(4));
    });
    QObject::connect(manager.get(), &EndpointManager::refreshingChanged, &follower, [&] {
        seen.append(manager->isRefreshing() ? QStringLiteral("scanning") : QStringLiteral("scanned"));
    });

    runTask(manager->initialize());
    runTask(manager->resolve());
    manager->setManualNode(QStringLiteral("a"), a->url());
    manager->setManualNode(QStringLiteral("a"), a->url()); // no change, no signal
    runTask(manager->selectSource(QStringLiteral("b")));
    manager->setManualNode(QStringLiteral("a"), std::nullopt);
    // initialize() gives the first three entries and resolve() "node a". Setting the pin drops the
    // current node before the pin is announced. Selecting b sends no further "node -", since the
    // node was already empty. Removing a's pin while b is selected leaves b's node alone, so only
    // the pin itself is reported.
    EXPECT_EQ(seen, QStringList({"scanning", "source a", "scanned", "node a", "node -", "pin a http",
                                 "source b", "node b", "pin a -"}));
}
