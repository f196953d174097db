#include "support/test_catalog.h"

#include "core/json_text.h"

namespace testing_support {

using quenna::Json;

TestCatalog::TestCatalog() {
    auto& server = m_server.server();
    // No kept-alive connections, so that the server stops at once.
    server.set_keep_alive_max_count(1);
    server.Get("/api_list/", [this](const httplib::Request&, httplib::Response& response) {
        const Json source{
            {"id", "s"}, {"name", "Source"}, {"url", m_server.base().toStdString() + "/api/provide/"}};
        const Json body{
            {"code", 1}, {"api_version", 1}, {"group", "pool"}, {"sources", Json::array({source})}};
        response.set_content(body.dump(), "application/json");
    });
    server.Get("/api/provide/", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("ac") == "ping") {
            response.set_content(Json{{"code", 1}, {"api_version", 1}, {"source", "s"}}.dump(),
                                 "application/json");
            return;
        }
        std::lock_guard lock(m_mutex);
        const Json data{{"id", 7}, {"name", "测试片"}, {"source", "s"}, {"type", "剧集"}, {"play", m_play}};
        response.set_content(Json{{"code", 1}, {"api_version", 1}, {"data", data}}.dump(),
                             "application/json");
    });
    m_server.start();
}

void TestCatalog::setEpisodes(const QStringList& addresses) {
    QStringList items;
    for (int i = 0; i < addresses.size(); ++i)
        items << QStringLiteral("第%1集$%2").arg(i + 1).arg(addresses[i]);
    std::lock_guard lock(m_mutex);
    m_play = items.join(u'#').toStdString();
}

} // namespace testing_support
