/*
 * Answers catalog requests from state that the test changes while the server runs. The setters and
 * the /api/provide/ handler share that state under m_mutex, and a held list or search request
 * sleeps on m_released until release() clears the held pair. Configuration replies can point to
 * /pack.js, whose items in turn point to pictures under /img/.
 */
#include "support/test_catalog.h"

#include "core/json_text.h"

#include <QBuffer>
#include <QImage>

namespace testing_support {

using quenna::Json;

namespace {

const std::vector<std::string> kAdMarks = {"c111", "c112", "c113", "c114", "c115", "d101", "d102"};

std::string pngBytes() {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

} // namespace

TestCatalog::TestCatalog() {
    auto& server = m_server.server();
    // No kept-alive connections, so that the server stops at once.
    server.set_keep_alive_max_count(1);
    server.Get("/api_list/", [this](const httplib::Request&, httplib::Response& response) {
        // The address is built per request because the port is known only after start(), which
        // comes after the routes are set.
        const Json source{
            {"id", "s"}, {"name", "Source"}, {"url", m_server.base().toStdString() + "/api/provide/"}};
        const Json body{
            {"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", Json::array({source})}};
        response.set_content(body.dump(), "application/json");
    });
    server.Get("/api/provide/", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string action = request.get_param_value("ac");
        Json reply{{"code", 1}, {"api_version", 1}, {"source", "s"}};
        // Answered before the lock is taken, so a probe needs none of the test's state.
        if (action == "ping") {
            response.set_content(reply.dump(), "application/json");
            return;
        }
        std::unique_lock lock(m_mutex);
        if (action == "list" || action == "search") {
            Query query;
            for (const auto& [key, value] : request.params)
                query[key] = value;
            // Recorded before the wait, so a test can see in pageQueries() that a request has
            // arrived while it is still held.
            m_queries.push_back(query);
            const auto held = query.find(m_held.first);
            // After hold("pg", "2"), a query with pg=2 sleeps while pg=1 or a query without pg
            // passes at once. wait() gives up the mutex while sleeping, so other requests and
            // release() can proceed.
            m_released.wait(lock, [&] {
                return held == query.end() || held->second != m_held.second || m_held.first.empty();
            });
            // The callback runs with m_mutex held, so it must not call this object's locking
            // methods. Without one, the answer is an empty first page of one.
            const Page page = m_pages ? m_pages(query) : Page{};
            if (page.status != 200) {
                response.status = page.status;
                return;
            }
            Json list = Json::array();
            for (int i = 1; i <= page.items; ++i)
                list.push_back({{"id", i}, {"name", "片" + std::to_string(i)}, {"source", "s"}});
            reply["list"] = list;
            reply["page"] = page.page;
            reply["pagecount"] = page.pageCount;
            reply["total"] = page.total;
        } else if (action == "config") {
            if (m_ads) {
                reply["data"] =
                    Json{{"ads_token", "tok"}, {"ads_url", m_server.base().toStdString() + "/pack.js"}};
            } else {
                reply["data"] = Json::object();
            }
        } else {
            // Any other action, or none, gets the title's detail, whatever id was asked for.
            reply["data"] =
                Json{{"id", 7}, {"name", "测试片"}, {"source", "s"}, {"type", "剧集"}, {"play", m_play}};
        }
        response.set_content(reply.dump(), "application/json");
    });
    server.Get("/pack.js", [this](const httplib::Request&, httplib::Response& response) {
        Json items = Json::array();
        for (const std::string& mark : kAdMarks) {
            items.push_back({{"mark", mark},
                             {"pic", m_server.base().toStdString() + "/img/" + mark + ".png"},
                             {"status", "1"},
                             {"title", "广告 " + mark},
                             {"type", "image"},
                             {"url", "https://shop.example/" + mark}});
        }
        // The pack is a script that assigns the array to a variable, not bare JSON.
        response.set_content("window.packJson = " + items.dump() + ";\n", "application/javascript");
    });
    server.Get(R"(/img/.+)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(pngBytes(), "image/png");
    });
    m_server.start();
}

TestCatalog::~TestCatalog() {
    // A handler still asleep in the wait would keep the server from being joined, so it is woken
    // before the members are destroyed.
    release();
}

void TestCatalog::setEpisodes(const QStringList& addresses) {
    QStringList items;
    // Addresses u1 and u2 become "第1集$u1#第2集$u2": $ parts name from address and # parts episodes,
    // so an address must not contain #.
    for (int i = 0; i < addresses.size(); ++i)
        items << QStringLiteral("第%1集$%2").arg(i + 1).arg(addresses[i]);
    std::lock_guard lock(m_mutex);
    m_play = items.join(u'#').toStdString();
}

void TestCatalog::setPages(PageAnswer answer) {
    std::lock_guard lock(m_mutex);
    m_pages = std::move(answer);
}

void TestCatalog::hold(const std::string& param, const std::string& value) {
    std::lock_guard lock(m_mutex);
    // Only one pair is held at a time; a new call replaces the last and wakes nobody.
    m_held = {param, value};
}

void TestCatalog::release() {
    {
        // Cleared under the mutex so that a handler about to sleep cannot miss the change; the
        // lock ends before the notification so that woken handlers can take it.
        std::lock_guard lock(m_mutex);
        m_held = {};
    }
    m_released.notify_all();
}

std::vector<TestCatalog::Query> TestCatalog::pageQueries() {
    std::lock_guard lock(m_mutex);
    return m_queries;
}

void TestCatalog::enableAds() {
    std::lock_guard lock(m_mutex);
    m_ads = true;
}

} // namespace testing_support
