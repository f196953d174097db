// Remembers the requests the demo hosts received, so that end-to-end tests
// can check what the client sent (click tracking, problem reports, probes).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace demo {

class RequestLog {
public:
    explicit RequestLog(size_t capacity = 4000) : capacity_(capacity) {}

    // A request reached the listener; it is recorded once answered. Tests that hold an answer
    // back wait for the arrival, which the record would only show after the delay.
    void arrive(const std::string& listener);
    void record(const std::string& listener, const httplib::Request& req, const httplib::Response& res);

    // Records with seq > since, optionally narrowed to a listener id and a
    // path prefix; the newest `limit` of them, oldest first.
    nlohmann::ordered_json query(std::uint64_t since, const std::string& listener,
                                 const std::string& pathPrefix, size_t limit) const;
    void clear();
    std::uint64_t lastSeq() const;
    // Requests that reached a listener id (or, for a source id, any of its nodes) so far.
    std::uint64_t arrivals(const std::string& listener) const;

private:
    mutable std::mutex mutex_;
    size_t capacity_;
    std::uint64_t seq_ = 0;
    std::deque<nlohmann::ordered_json> records_;
    std::map<std::string, std::uint64_t> arrivals_;
};

} // namespace demo
