/*
 * Runs an httplib server on a thread of its own: start() binds a free port, then hands the
 * blocking accept loop to the thread, and the destructor stops that loop and joins.
 */
#include "support/local_http_server.h"

#include <QTcpServer>
#include <stdexcept>

namespace testing_support {

LocalHttpServer::LocalHttpServer(const std::string& bindAddress)
    : m_bindAddress(bindAddress), m_scheme("http"), m_server(std::make_unique<httplib::Server>()) {}

LocalHttpServer::LocalHttpServer(const std::string& certFile, const std::string& keyFile,
                                 const std::string& bindAddress)
    : m_bindAddress(bindAddress)
    , m_scheme("https")
    , m_server(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())) {}

LocalHttpServer::~LocalHttpServer() {
    m_server->stop();
    // Not joinable when start() was never called or threw while binding.
    if (m_thread.joinable())
        m_thread.join();
}

void LocalHttpServer::start() {
    // Bound on the calling thread, so that port() and base() are valid as soon as start() returns.
    m_port = m_server->bind_to_any_port(m_bindAddress);
    if (m_port <= 0)
        throw std::runtime_error("cannot bind a test server on " + m_bindAddress);
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

QString LocalHttpServer::base() const {
    return QStringLiteral("%1://%2:%3")
        .arg(QString::fromStdString(m_scheme), QString::fromStdString(m_bindAddress))
        .arg(m_port);
}

int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), after which serverPort() would report 0.
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testing_support
