// One listening port: an httplib server on its own thread, with the fault
// hooks (delay, 5xx, dead) wrapped around whatever routes it serves. When a
// listener is made "dead" its httplib server is stopped and, depending on
// the mode, either nothing listens or a bare socket loop accepts and drops
// (or holds) connections.
#pragma once

#include "fault_board.h"
#include "request_log.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace demo {

struct ListenerOptions {
    std::string id;   // "lumen.0", "dir.1", "media", ...
    std::string host; // bind address
    int port = 0;
    int baseDelayMs = 0;        // fixed delay of a slow node
    int workerThreads = 4;      // httplib worker pool size
    bool faultable = true;      // the admin listener is not
    bool recordRequests = true; // kept in the request log
};

class HttpListener {
public:
    using Routes = std::function<void(httplib::Server&)>;

    HttpListener(ListenerOptions options, Routes routes, FaultBoard& faults, RequestLog& log);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    const std::string& id() const { return options_.id; }
    int port() const { return options_.port; }
    const std::string& host() const { return options_.host; }

    // Binds and starts serving; false (with a message) when the port is taken.
    bool start(std::string& error);
    void setDeadMode(DeadMode mode);
    DeadMode deadMode() const;
    void shutdown();

    static void setVerbose(bool verbose);
    static void setQuiet(bool quiet);

private:
    bool startServing(std::string& error);
    void stopServing();
    bool startRaw(DeadMode mode, std::string& error);
    void stopRaw();
    void rawLoop(int listenFd, DeadMode mode);
    void sleepInterruptibly(int ms) const;
    void logLine(const std::string& line) const;

    ListenerOptions options_;
    Routes routes_;
    FaultBoard& faults_;
    RequestLog& log_;

    mutable std::mutex modeMutex_;
    DeadMode mode_ = DeadMode::None;
    std::unique_ptr<httplib::Server> server_;
    std::thread serverThread_;
    std::thread rawThread_;
    std::atomic<bool> rawStop_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> serving_{false}; // cleared first when the httplib server stops
};

} // namespace demo
