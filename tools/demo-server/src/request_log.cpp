/*
 * Keeps a bounded history of answered requests as JSON objects, next to arrival counters that do
 * not wait for an answer. A request is counted by arrive, stored by record once answered, and
 * copied out by query. One mutex guards the history, the sequence counter and the arrival
 * counters.
 */
#include "request_log.h"

#include <chrono>
#include <httplib.h>

namespace demo {

namespace {

nlohmann::ordered_json paramsObject(const std::string& text) {
    httplib::Params params;
    httplib::detail::parse_query_text(text, params);
    // Starting from an object makes an empty query {} rather than null. A repeated parameter keeps
    // the value met last.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [k, v] : params)
        j[k] = v;
    return j;
}

} // namespace

void RequestLog::arrive(const std::string& listener) {
    std::lock_guard lock(mutex_);
    ++arrivals_[listener];
}

std::uint64_t RequestLog::arrivals(const std::string& listener) const {
    std::lock_guard lock(mutex_);
    std::uint64_t count = 0;
    // An empty id counts all listeners. The added dot stops "lumen" from matching an id like
    // "lumen2.0"; with lumen.0 at 2 and lumen.1 at 3, "lumen" gives 5.
    for (const auto& [id, n] : arrivals_)
        if (listener.empty() || id == listener || id.rfind(listener + ".", 0) == 0)
            count += n;
    return count;
}

void RequestLog::record(const std::string& listener, const httplib::Request& req,
                        const httplib::Response& res) {
    nlohmann::ordered_json r;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    r["time_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    r["listener"] = listener;
    r["method"] = req.method;
    r["path"] = req.path;
    const auto q = req.target.find('?');
    r["query_string"] = q == std::string::npos ? "" : req.target.substr(q + 1);
    r["query"] = paramsObject(q == std::string::npos ? "" : req.target.substr(q + 1));
    const auto contentType = req.get_header_value("Content-Type");
    // A prefix test, since a charset may follow the type. The form is parsed from the whole body,
    // while the stored text stops at 8192 bytes.
    if (contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        r["form"] = paramsObject(req.body);
        r["body"] = req.body.substr(0, 8192);
    } else if (!req.body.empty()) {
        r["body"] = req.body.substr(0, 8192);
    }
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const char* name :
         {"User-Agent", "Referer", "X-Requested-With", "Content-Type", "Accept", "Range"}) {
        if (req.has_header(name))
            headers[name] = req.get_header_value(name);
    }
    r["headers"] = headers;
    r["status"] = res.status;

    // Numbering and appending under one lock keep records_ in seq order. The first number is 1, so
    // since = 0 skips nothing.
    std::lock_guard lock(mutex_);
    r["seq"] = ++seq_;
    records_.push_back(std::move(r));
    while (records_.size() > capacity_)
        records_.pop_front();
}

nlohmann::ordered_json RequestLog::query(std::uint64_t since, const std::string& listener,
                                         const std::string& pathPrefix, size_t limit) const {
    std::lock_guard lock(mutex_);
    std::deque<const nlohmann::ordered_json*> hits;
    for (const auto& r : records_) {
        if (r["seq"].get<std::uint64_t>() <= since)
            continue;
        if (!listener.empty()) {
            const auto& l = r["listener"].get_ref<const std::string&>();
            // "lumen" matches every node of that source, "lumen.1" one node.
            if (l != listener && l.rfind(listener + ".", 0) != 0)
                continue;
        }
        if (!pathPrefix.empty() && r["path"].get_ref<const std::string&>().rfind(pathPrefix, 0) != 0)
            continue;
        hits.push_back(&r);
        // Dropping the oldest hit keeps the newest: limit 2 over 5, 6, 7 leaves 6, 7. A limit of 0
        // means no limit.
        if (limit && hits.size() > limit)
            hits.pop_front();
    }
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto* r : hits)
        out.push_back(*r);
    return out;
}

void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    // seq_ and arrivals_ carry on, so a since value taken earlier still works.
    records_.clear();
}

std::uint64_t RequestLog::lastSeq() const {
    std::lock_guard lock(mutex_);
    return seq_;
}

} // namespace demo
