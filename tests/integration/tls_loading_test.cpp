// Qt's TLS back end is loaded when the first secure address is asked for: plain HTTP requests leave
// it unmapped, and a secure request loads it before it connects. (This test program links OpenSSL
// itself for its HTTPS server, so the mark is Qt's TLS plugin rather than the OpenSSL libraries.)

#include "platform/http_client.h"
#include "support/local_http_server.h"
#include "support/mapped_files.h"
#include "support/run_task.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::LocalHttpServer;

namespace {

bool tlsBackendMapped() {
    return testing_support::isMapped("/plugins/tls/");
}

} // namespace

TEST(TlsLoading, OnlyASecureRequestLoadsTheTlsBackEnd) {
    LocalHttpServer server;
    server.server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("plain", "text/plain");
    });
    server.start();
    HttpClient client;

    const HttpResponse plain =
        testing_support::runTask(client.send(HttpRequest::get(server.url(QStringLiteral("/")), 5s)));
    EXPECT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, "plain");
    EXPECT_FALSE(tlsBackendMapped());

    // The server does not speak TLS, so the handshake fails, after the back end was loaded.
    QUrl secure = server.url(QStringLiteral("/"));
    secure.setScheme(QStringLiteral("https"));
    EXPECT_THROW(testing_support::runTask(client.send(HttpRequest::get(secure, 5s))), std::exception);
    EXPECT_TRUE(tlsBackendMapped());
}
