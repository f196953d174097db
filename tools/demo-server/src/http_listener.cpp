#include "http_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <httplib.h>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace demo {

namespace {

std::atomic<bool> gVerbose{false};
std::atomic<bool> gQuiet{false};
std::mutex gStderrMutex;

bool isBulkPath(const std::string& path) {
    // Segments, posters and ad images are fetched in bursts; they are only
    // logged in verbose mode to keep the console readable.
    for (const char* suffix : {".ts", ".jpg", ".png"}) {
        const auto n = std::strlen(suffix);
        if (path.size() >= n && path.compare(path.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}

} // namespace

void HttpListener::setVerbose(bool verbose) {
    gVerbose = verbose;
}
void HttpListener::setQuiet(bool quiet) {
    gQuiet = quiet;
}

HttpListener::HttpListener(ListenerOptions options, Routes routes, FaultBoard& faults, RequestLog& log)
    : options_(std::move(options)), routes_(std::move(routes)), faults_(faults), log_(log) {}

HttpListener::~HttpListener() {
    shutdown();
}

void HttpListener::logLine(const std::string& line) const {
    std::lock_guard lock(gStderrMutex);
    std::cerr << line << std::endl;
}

void HttpListener::sleepInterruptibly(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (serving_ && !stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
}

bool HttpListener::start(std::string& error) {
    std::lock_guard lock(modeMutex_);
    return startServing(error);
}

bool HttpListener::startServing(std::string& error) {
    auto server = std::make_unique<httplib::Server>();
    const int workers = options_.workerThreads;
    server->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
    // Short keep-alive so that stopping a listener (dead-node switch) does not
    // wait long for idle client connections.
    server->set_keep_alive_timeout(1);
    // Replies leave as they are written, as from a production web server. With Nagle's algorithm
    // the body of a reply on a kept-alive connection waited for the client's delayed acknowledgement
    // of the headers (about 40 ms on Linux), which real catalog and media hosts do not add.
    server->set_tcp_nodelay(true);
    server->set_payload_max_length(1 << 20);
    // httplib's default adds SO_REUSEPORT, with which a second server of the same user binds the
    // same ports and takes a share of their connections; each port must belong to one server.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    if (options_.faultable || options_.recordRequests) {
        server->set_pre_routing_handler([this](const httplib::Request&, httplib::Response& res) {
            if (options_.recordRequests)
                log_.arrive(options_.id);
            if (!options_.faultable)
                return httplib::Server::HandlerResponse::Unhandled;
            const auto fault = faults_.listener(options_.id);
            const int delay = options_.baseDelayMs + fault.delayMs + faults_.latencyMs();
            if (delay > 0)
                sleepInterruptibly(delay);
            if (fault.errorStatus >= 500) {
                res.status = fault.errorStatus;
                nlohmann::ordered_json body{{"code", 0}, {"message", "服务暂时不可用"}, {"api_version", 1}};
                res.set_content(body.dump(), "application/json; charset=utf-8");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    server->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        if (options_.recordRequests)
            log_.record(options_.id, req, res);
        if (gQuiet || (!gVerbose && isBulkPath(req.path)))
            return;
        std::string target = req.target.size() > 160 ? req.target.substr(0, 160) + "..." : req.target;
        logLine("[" + options_.id + "] " + req.method + " " + target + " -> " + std::to_string(res.status));
    });
    routes_(*server);

    if (!server->bind_to_port(options_.host, options_.port)) {
        error = "cannot listen on " + options_.host + ":" + std::to_string(options_.port) + " (" +
                options_.id + ")";
        return false;
    }
    httplib::Server* raw = server.get();
    serving_ = true;
    serverThread_ = std::thread([raw] { raw->listen_after_bind(); });
    // Wait until the accept loop runs, so that an early stop() is not lost.
    for (int i = 0; i < 200 && !raw->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server_ = std::move(server);
    return true;
}

void HttpListener::stopServing() {
    serving_ = false; // cuts injected delays short so that stopping is quick
    if (!server_)
        return;
    server_->stop();
    if (serverThread_.joinable())
        serverThread_.join();
    server_.reset();
}

bool HttpListener::startRaw(DeadMode mode, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(options_.port));
    ::inet_pton(AF_INET, options_.host.c_str(), &addr.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return false;
    }
    rawStop_ = false;
    rawThread_ = std::thread([this, fd, mode] { rawLoop(fd, mode); });
    return true;
}

void HttpListener::rawLoop(int listenFd, DeadMode mode) {
    std::vector<int> held;
    while (!rawStop_) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        if (mode == DeadMode::Hang && held.size() < 256) {
            held.push_back(c);
        } else {
            ::close(c);
        }
        if (!gQuiet)
            logLine("[" + options_.id + "] connection " + (mode == DeadMode::Hang ? "held" : "dropped"));
    }
    for (int c : held)
        ::close(c);
    ::close(listenFd);
}

void HttpListener::stopRaw() {
    rawStop_ = true;
    if (rawThread_.joinable())
        rawThread_.join();
}

void HttpListener::setDeadMode(DeadMode mode) {
    std::lock_guard lock(modeMutex_);
    if (mode == mode_ || stopping_)
        return;
    if (mode_ == DeadMode::None)
        stopServing();
    else
        stopRaw();
    std::string error;
    bool ok = true;
    if (mode == DeadMode::None)
        ok = startServing(error);
    else if (mode != DeadMode::Refuse)
        ok = startRaw(mode, error);
    if (!ok)
        logLine("[" + options_.id + "] cannot switch to " + deadModeName(mode) + ": " + error);
    mode_ = mode;
}

DeadMode HttpListener::deadMode() const {
    std::lock_guard lock(modeMutex_);
    return mode_;
}

void HttpListener::shutdown() {
    stopping_ = true;
    std::lock_guard lock(modeMutex_);
    stopServing();
    stopRaw();
}

} // namespace demo
