#pragma once
// A one-source catalog service on 127.0.0.1 for screen tests: an API-list directory, node probes,
// the detail of one title (id 7, source "s") whose episode list the test sets, list and search
// pages shaped by the test, and on request an ad pack with poster and banner ads.

#include "support/local_http_server.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace testing_support {

class TestCatalog {
public:
    using Query = std::map<std::string, std::string>;
    // What a list or search request is answered with: that many titles ("片1", "片2", … with ids
    // from 1) and the given paging fields, or only the status when it is not 200.
    struct Page {
        int items = 0;
        qint64 page = 1;
        qint64 pageCount = 1;
        qint64 total = 0;
        int status = 200;
    };
    using PageAnswer = std::function<Page(const Query& query)>;

    TestCatalog();
    ~TestCatalog();
    // The title's episodes, named 第1集, 第2集, … in this order.
    void setEpisodes(const QStringList& addresses);
    void setPages(PageAnswer answer);
    // List and search requests whose query holds param = value wait until release().
    void hold(const std::string& param, const std::string& value);
    void release();
    // The queries of the list and search requests received so far, in order.
    std::vector<Query> pageQueries();
    // The runtime configuration names an ad pack of five poster ads (c111…c115) and two banner
    // ads (d101, d102), all with pictures.
    void enableAds();
    // The address of the API-list directory.
    QString directory() const { return m_server.base() + QStringLiteral("/api_list/"); }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::string m_play;
    PageAnswer m_pages;
    std::vector<Query> m_queries;
    std::pair<std::string, std::string> m_held;
    bool m_ads = false;
    LocalHttpServer m_server; // last: stopped first
};

} // namespace testing_support
