/*
 * Answers the JSON endpoints of the directories and catalog nodes. A node request passes from the
 * handler in installNode to handleCatalog, which starts from an envelope, chooses a branch by the
 * "ac" parameter and adds catalog or config data to it. Faults and overrides are read from the
 * FaultBoard on each request, so a switch takes effect without a restart. Catalog failures are
 * told by code 0 in the body, and the HTTP status is not touched. The directory and catalog
 * handlers capture this object, so it must outlive the servers they are installed on.
 */
#include "api_routes.h"

#include "hostile_catalog.h"

#include <chrono>
#include <httplib.h>

namespace demo {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr int kListLimit = 24;
constexpr int kSearchLimit = 55;
constexpr int kMaxLimit = 100;

std::string param(const std::multimap<std::string, std::string>& params, const std::string& key) {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

// More lenient than the admin parser: "12abc" counts as 12, and text with no leading number gives
// the fallback. The result is forced into low..high, so page=0 becomes 1.
int intParam(const std::multimap<std::string, std::string>& params, const std::string& key, int fallback,
             int low, int high) {
    const auto text = param(params, key);
    if (text.empty())
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str())
        return fallback;
    // Clamping happens on the long, before the cast, so a number too large for int ends up at high
    // instead of wrapping.
    return static_cast<int>(std::clamp<long>(v, low, high));
}

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    // A non-blank character exists at b, so the second search cannot fail. For "  a b " it finds
    // 4, and the length 4 - 2 + 1 gives "a b".
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

void sendJson(httplib::Response& res, const nlohmann::ordered_json& body) {
    res.set_content(body.dump(), kJsonType);
}

} // namespace

ApiRoutes::ApiRoutes(const Topology& topology, const Catalog& catalog, const AdPack& ads,
                     const FaultBoard& faults)
    : topology_(topology), catalog_(catalog), ads_(ads), faults_(faults) {}

void ApiRoutes::installDirectory(httplib::Server& server, const DirectoryInfo& dir) const {
    // Captures dir by value, because the handler runs long after the caller's reference may be
    // gone.
    auto handler = [this, dir](const httplib::Request&, httplib::Response& res) {
        auto reply = topology_.directoryReply(dir);
        // Replaces the version only while an override is set; otherwise the one from the topology
        // stands.
        if (const auto v = faults_.listener(dir.id).apiVersion)
            reply["api_version"] = *v;
        sendJson(res, reply);
    };
    // Paths are matched whole, so the forms with and without the final slash each need a route.
    server.Get("/api_list/", handler);
    server.Get("/api_list", handler);
}

nlohmann::ordered_json ApiRoutes::envelope(const NodeInfo& node) const {
    nlohmann::ordered_json j;
    j["code"] = 1;
    j["message"] = "ok";
    j["api_version"] = faults_.listener(node.id).apiVersion.value_or(1);
    // Taken once into a const local. The contains() check must stay: operator[] on a const JSON
    // object requires the key to exist.
    const auto overrides = faults_.configOverrides();
    j["server_version"] = overrides.contains("server_version") ? overrides["server_version"]
                                                               : nlohmann::ordered_json(kServerVersion);
    return j;
}

// Built in layers, where later ones win: fixed defaults, then the ad fields of the source, then
// the admin overrides. That order lets a test override ads_token as well.
nlohmann::ordered_json ApiRoutes::runtimeConfig(const std::string& sourceId) const {
    const auto media = topology_.mediaOrigin();
    nlohmann::ordered_json c;
    c["support"] = media + "/support/";
    c["pages"] = {media + "/releases/", media + "/releases/mirror/"};
    c["latest_version"] = "1.2.0";
    c["min_version"] = "1.0.0";
    c["force_update"] = false;
    c["download_url"] = media + "/releases/";
    c["update_message"] = "新版优化了播放稳定性，修复了若干问题。";
    // The result needs a name: items() only refers to the object, and a temporary would be gone
    // before the loop ran.
    const auto adFields = ads_.configFields(sourceId);
    for (const auto& [k, v] : adFields.items())
        c[k] = v;
    const auto overrides = faults_.configOverrides();
    for (const auto& [k, v] : overrides.items()) {
        if (k == "server_version")
            continue; // lives in the envelope, not in the data
        // A null override means "leave the field out", which lets a test see how a client copes
        // without it.
        if (v.is_null())
            c.erase(k);
        else
            c[k] = v;
    }
    return c;
}

nlohmann::ordered_json ApiRoutes::handleCatalog(const NodeInfo& node, const std::string& action,
                                                const std::multimap<std::string, std::string>& params) const {
    auto reply = envelope(node);
    const auto* src = catalog_.source(node.source);
    // Changes the shared reply and returns a copy, so a failure still carries api_version and
    // server_version.
    auto fail = [&](const std::string& message) {
        reply["code"] = 0;
        reply["message"] = message;
        return reply;
    };
    if (!src)
        return fail("数据源不存在");

    if (action == "ping") {
        reply["message"] = "pong";
        reply["source"] = node.source;
        reply["node"] = node.id;
        reply["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        return reply;
    }
    // Comes before the normal branches so that it can take over these actions; ping, category and
    // config keep their usual replies. Filters, keyword and paging are ignored in this mode.
    if (faults_.hostileCatalog() && (action == "index" || action == "list" || action == "search")) {
        reply.update(hostile::page(catalog_, *src));
        return reply;
    }
    if (faults_.hostileCatalog() && action == "detail") {
        auto data = hostile::detail(catalog_, *src, trimmed(param(params, "id")));
        if (data.is_null())
            return fail("视频不存在或已下架");
        reply["data"] = std::move(data);
        return reply;
    }
    if (action == "index") {
        // Page results are merged at the top level, next to "code", while category, detail and
        // config put theirs under "data".
        reply.update(catalog_.index(*src));
        return reply;
    }
    if (action == "category") {
        reply["data"] = catalog_.categories(*src);
        return reply;
    }
    if (action == "list") {
        ListFilter f;
        f.type = param(params, "type");
        f.area = trimmed(param(params, "area"));
        f.year = trimmed(param(params, "year"));
        f.videoClass = trimmed(param(params, "class"));
        // The lower bounds matter to Catalog::page, which divides by limit and would compute a
        // negative start for a page below 1.
        const int page = intParam(params, "page", 1, 1, 100000);
        const int limit = intParam(params, "limit", kListLimit, 1, kMaxLimit);
        reply.update(catalog_.list(*src, page, limit, f));
        return reply;
    }
    if (action == "search") {
        const int page = intParam(params, "page", 1, 1, 100000);
        const int limit = intParam(params, "limit", kSearchLimit, 1, kMaxLimit);
        // An empty keyword is not a failure: the reply has code 1 and an empty list.
        reply.update(catalog_.search(*src, trimmed(param(params, "q")), page, limit));
        return reply;
    }
    if (action == "detail") {
        const auto id = trimmed(param(params, "id"));
        if (id.empty())
            return fail("缺少参数 id");
        const auto* title = catalog_.findTitle(node.source, id);
        if (!title)
            return fail("视频不存在或已下架");
        reply["data"] = catalog_.detail(*src, *title);
        return reply;
    }
    if (action == "config") {
        reply["data"] = runtimeConfig(node.source);
        return reply;
    }
    return fail(action.empty() ? "缺少参数 ac" : "未知操作：" + action);
}

void ApiRoutes::installNode(httplib::Server& server, const NodeInfo& node) const {
    // node is copied into the handler. A request without "ac" arrives as an empty action and ends
    // in the last fail() of handleCatalog.
    auto api = [this, node](const httplib::Request& req, httplib::Response& res) {
        sendJson(res, handleCatalog(node, req.get_param_value("ac"), req.params));
    };
    server.Get("/api/provide/", api);
    server.Get("/api/provide", api);

    auto report = [](const httplib::Request& req, httplib::Response& res) {
        httplib::Params form;
        httplib::detail::parse_query_text(req.body, form);
        nlohmann::ordered_json reply;
        // One of play, content or title is enough; a report with just a url counts as empty. The
        // outcome is the code in the body, the text is under "msg" rather than "message", and the
        // report is not stored.
        if (param(form, "play").empty() && param(form, "content").empty() && param(form, "title").empty()) {
            reply["code"] = 400;
            reply["msg"] = "反馈内容为空";
        } else {
            reply["code"] = 200;
            reply["msg"] = "收到反馈，将会尽快处理。";
        }
        sendJson(res, reply);
    };
    server.Post("/watch/report/", report);
    server.Post("/watch/report", report);

    auto track = [](const httplib::Request&, httplib::Response& res) {
        sendJson(res, nlohmann::ordered_json{{"code", 1}, {"msg", "ok"}});
    };
    server.Get("/streaming/trackclick/", track);
    server.Get("/streaming/trackclick", track);
}

} // namespace demo
