#pragma once
// A one-source catalog service on 127.0.0.1 for screen tests: an API-list directory, node probes,
// and the detail of one title (id 7, source "s") whose episode list the test sets.

#include "support/local_http_server.h"

#include <QString>
#include <QStringList>
#include <mutex>

namespace testing_support {

class TestCatalog {
public:
    TestCatalog();
    // The title's episodes, named 第1集, 第2集, … in this order.
    void setEpisodes(const QStringList& addresses);
    // The address of the API-list directory.
    QString directory() const { return m_server.base() + QStringLiteral("/api_list/"); }

private:
    std::mutex m_mutex;
    std::string m_play;
    LocalHttpServer m_server;
};

} // namespace testing_support
