#pragma once
// A real HTTP server on 127.0.0.1 (any free port) running on its own thread, for tests.

#include <QString>
#include <QUrl>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>

namespace testing_support {

class LocalHttpServer {
public:
    // Plain HTTP; bindAddress may be another loopback address such as 127.0.0.2.
    explicit LocalHttpServer(const std::string& bindAddress = "127.0.0.1");
    // HTTPS with the given certificate and key files.
    LocalHttpServer(const std::string& certFile, const std::string& keyFile,
                    const std::string& bindAddress = "127.0.0.1");
    ~LocalHttpServer();

    httplib::Server& server() { return *m_server; }
    // Starts listening; call after the routes are set.
    void start();
    int port() const { return m_port; }
    QString base() const; // "http://127.0.0.1:PORT"
    QUrl url(const QString& path) const { return QUrl(base() + path); }

private:
    std::string m_bindAddress;
    std::string m_scheme;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort();

} // namespace testing_support
