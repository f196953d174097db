/*
 * Answers the admin requests that switch faults on and off and report what the demo server has
 * seen. Handlers read their parameters through arg(), refuse bad ones with a 400 reply, write the
 * change to the shared FaultBoard and answer with the resulting state as JSON. Switches that name
 * a target go through one helper, which turns a listener or source id into registered listeners
 * and updates each one's fault record. Dead mode is also set on the listener itself, so it lives
 * in two places that have to change together. Listeners must be registered with addListener()
 * before a target can find them.
 */
#include "admin_routes.h"

#include "ad_pack.h"

#include <httplib.h>
#include <unistd.h>

namespace demo {

namespace {

using Json = nlohmann::ordered_json;

// Json is the ordered variant, so keys appear in the reply in the order the handlers write them.
void reply(httplib::Response& res, const Json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(2) + "\n", "application/json; charset=utf-8");
}

// Returns nothing, so a handler can write "return badRequest(...)" to answer and leave in one
// statement. The call alone does not stop the handler.
void badRequest(httplib::Response& res, const std::string& message) {
    reply(res, Json{{"ok", false}, {"error", message}}, 400);
}

// Query and form parameters together, so that both curl styles work.
std::string arg(const httplib::Request& req, const std::string& key) {
    // A parameter the library has already parsed wins, even when its value is empty; the body is
    // looked at only when the key is absent there.
    if (req.has_param(key.c_str()))
        return req.get_param_value(key.c_str());
    // The body is parsed as key=value text whatever its content type. The parser belongs to
    // httplib's detail namespace, so check this call when the library is upgraded.
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    const auto it = form.find(key);
    // A missing key and an empty value both come back as an empty string, which callers treat as
    // "not given".
    return it == form.end() ? std::string() : it->second;
}

// Leaves out untouched on failure, so callers can set a default first and ignore the result. "-5"
// is accepted, while "" and "12x" are refused.
bool parseInt(const std::string& text, int& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // strtol stops at the first character it can't use; anything left over means the text was not
    // just a number.
    if (*end != '\0')
        return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

// The topology, the fault board and the log are kept by reference and must outlive this object.
AdminRoutes::AdminRoutes(const Topology& topology, FaultBoard& faults, RequestLog& log, std::string instance)
    : topology_(topology), faults_(faults), log_(log), instance_(std::move(instance)) {}

// The pointer is not owned, so the listener must live as long as requests can be answered. A
// second listener with the same id replaces the first. Handlers read this map without a lock, so
// fill it before the server starts.
void AdminRoutes::addListener(HttpListener* listener) {
    listeners_[listener->id()] = listener;
}

// An exact listener id comes first and gives one hit; otherwise a source id gives its nodes. An
// empty result means that neither matched, or that no node of the source is registered.
std::vector<HttpListener*> AdminRoutes::targets(const std::string& target) const {
    std::vector<HttpListener*> out;
    if (const auto it = listeners_.find(target); it != listeners_.end()) {
        out.push_back(it->second);
        return out;
    }
    // Nodes without a registered listener are passed over, so the result never holds a pointer
    // that was not given to addListener().
    if (const auto* src = topology_.findSource(target)) {
        for (const auto& n : src->nodes)
            if (const auto it = listeners_.find(n.id); it != listeners_.end())
                out.push_back(it->second);
    }
    return out;
}

// Clearing the board does not touch the mode held by the listeners, so each one is set back as
// well. The request log is kept.
void AdminRoutes::resetAll() {
    faults_.reset();
    for (auto& [id, l] : listeners_)
        l->setDeadMode(DeadMode::None);
}

std::string AdminRoutes::usage() {
    // The raw string ends at the first closing parenthesis followed by a double quote, so the help
    // text must not contain that pair. It is plain text, to be changed by hand along with the
    // routes in install().
    return R"(Admin API (127.0.0.1:BASE+0; GET or POST, parameters in query or form; JSON replies):
  /__admin/state                         pid, instance token, layout, listeners and active faults
  /__admin/dead?target=T&mode=M          M: refuse (nothing listens), close (accept, close at once),
                                         hang (accept, never answer), none (back to normal)
  /__admin/slow?target=T&ms=N            add N ms before every answer (0 clears)
  /__admin/latency?ms=N                  add N ms before every answer of every listener but this
                                         one, as over a slow network (0 clears)
  /__admin/error?target=T&status=S       answer every request with 5xx status S (0 clears)
  /__admin/api-version?target=T&value=V  report "api_version" V (1 clears)
  /__admin/ad-image?mark=M&mode=X        X: 404, type (200 text/html), ok
  /__admin/episode?source=S&id=ID&episode=N&mode=X
                                         X: 404 (the episode's playlists answer 404 on the media
                                         host, so the client shows its failure notice), ok
  /__admin/hostile?mode=on|off           catalog replies carry hostile data (5 000 titles with extreme
                                         names, 2^31 pages, details with 20 000 episodes)
  /__admin/config?KEY=VALUE...           override runtime config fields (latest_version, min_version,
                                         force_update, ads_token, ...) and "server_version";
                                         "true"/"false" become booleans, "null" removes the field
  /__admin/reset                         clear every fault and override
  /__admin/requests?since=SEQ&listener=L&path=P&limit=N
                                         requests answered (method, path, query, form, headers),
                                         and "arrived": how many reached L so far, answered or not
  /__admin/requests/clear                forget recorded requests
  /__admin/recovery-code                 the recovery code naming the three directories
  T is a listener id (dir.0, lumen.1, media, adseg, ...) or a source id (all its nodes).
)";
}

// The handlers keep this object's address, so it must outlive the server they are installed on.
void AdminRoutes::install(httplib::Server& server) {
    // Registers one handler under both methods. The reference to server is used only while
    // install() runs.
    auto route = [&server](const std::string& path, httplib::Server::Handler handler) {
        server.Get(path, handler);
        server.Post(path, handler);
    };

    // httplib reads the path as a regular expression that must match in full; "/?" accepts the
    // address with or without its last slash.
    route("/__admin/?", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(usage(), "text/plain; charset=utf-8");
    });

    route("/__admin/state", [this](const httplib::Request&, httplib::Response& res) {
        Json j;
        j["ok"] = true;
        // Whoever started a server can tell it from another one answering on the same ports.
        j["pid"] = static_cast<long>(::getpid());
        j["instance"] = instance_;
        j["layout"] = topology_.describe();
        j["listeners"] = Json::array();
        // "dead" is asked of the listener itself, while "faults" below comes from the board's
        // records.
        for (const auto& [id, l] : listeners_)
            j["listeners"].push_back({{"id", id},
                                      {"host", l->host()},
                                      {"port", l->port()},
                                      {"dead", deadModeName(l->deadMode())}});
        j["faults"] = faults_.describe();
        j["last_seq"] = log_.lastSeq();
        reply(res, j);
    });

    // Applies `change` to the fault record of every target listener.
    auto withTargets = [this](const httplib::Request& req, httplib::Response& res,
                              const std::function<void(HttpListener&, ListenerFault&)>& change) {
        const auto target = arg(req, "target");
        const auto hits = targets(target);
        // An unknown target is refused before any record is touched.
        if (hits.empty())
            return badRequest(res, "unknown target \"" + target + "\"");
        Json changed = Json::array();
        for (auto* l : hits) {
            // This is a copy of the listener's record. The change alters its own field and the
            // whole record is stored again, so an earlier delay survives when an error status is
            // added.
            auto fault = faults_.listener(l->id());
            change(*l, fault);
            faults_.setListener(l->id(), fault);
            changed.push_back(l->id());
        }
        reply(res, Json{{"ok", true}, {"targets", changed}, {"faults", faults_.describe()["listeners"]}});
    };

    // The helper is captured by value because the handlers outlive the local variable in
    // install().
    route("/__admin/dead", [withTargets](const httplib::Request& req, httplib::Response& res) {
        // A call without a mode means refuse, so naming the target is enough to take a listener
        // down.
        const auto modeText = arg(req, "mode").empty() ? std::string("refuse") : arg(req, "mode");
        const auto mode = parseDeadMode(modeText);
        if (!mode)
            return badRequest(res, "mode must be refuse, close, hang or none");
        // The change runs before withTargets returns, so capturing the local mode by reference is
        // fine.
        withTargets(req, res, [&](HttpListener& l, ListenerFault& f) {
            // The record and the listener are set together; otherwise the "dead" and "faults"
            // parts of the state reply would disagree.
            f.dead = *mode;
            l.setDeadMode(*mode);
        });
    });

    route("/__admin/slow", [withTargets](const httplib::Request& req, httplib::Response& res) {
        int ms = 0;
        // An empty text fails in parseInt, so ms has to be given; 0 is valid and clears the delay.
        if (!parseInt(arg(req, "ms"), ms) || ms < 0 || ms > 120000)
            return badRequest(res, "ms must be 0..120000");
        withTargets(req, res, [&](HttpListener&, ListenerFault& f) { f.delayMs = ms; });
    });

    // Takes no target: one value is kept for the whole board, apart from the delays set for single
    // listeners.
    route("/__admin/latency", [this](const httplib::Request& req, httplib::Response& res) {
        int ms = 0;
        if (!parseInt(arg(req, "ms"), ms) || ms < 0 || ms > 120000)
            return badRequest(res, "ms must be 0..120000");
        faults_.setLatencyMs(ms);
        reply(res, Json{{"ok", true}, {"latency_ms", faults_.latencyMs()}});
    });

    route("/__admin/error", [withTargets](const httplib::Request& req, httplib::Response& res) {
        // The default stands when status is absent; text that is not a number is refused instead
        // of falling back to 503.
        int status = 503;
        if (!arg(req, "status").empty() && !parseInt(arg(req, "status"), status))
            return badRequest(res, "status must be a number");
        // Only server errors can be injected: 503 passes, 404 is refused, and 0 clears the fault.
        if (status != 0 && (status < 500 || status > 599))
            return badRequest(res, "status must be 500..599, or 0 to clear");
        withTargets(req, res, [&](HttpListener&, ListenerFault& f) { f.errorStatus = status; });
    });

    route("/__admin/api-version", [withTargets](const httplib::Request& req, httplib::Response& res) {
        int value = 2;
        if (!arg(req, "value").empty() && !parseInt(arg(req, "value"), value))
            return badRequest(res, "value must be a number");
        withTargets(req, res, [&](HttpListener&, ListenerFault& f) {
            // 1 is stored as no override at all, so it clears the fault. Every other number is
            // kept as given, and a call without a value sets 2.
            if (value == 1)
                f.apiVersion.reset();
            else
                f.apiVersion = value;
        });
    });

    route("/__admin/ad-image", [this](const httplib::Request& req, httplib::Response& res) {
        const auto mark = arg(req, "mark");
        bool known = false;
        // The mark must belong to an ad that has an image, so the mark of a text-only ad is
        // refused like an unknown one.
        for (const auto& ad : adInventory())
            known = known || (ad.mark == mark && !ad.textOnly);
        if (!known)
            return badRequest(res, "unknown image ad mark \"" + mark + "\"");
        const auto mode = arg(req, "mode").empty() ? std::string("404") : arg(req, "mode");
        if (mode == "404")
            faults_.setAdImage(mark, AdImageFault::NotFound);
        else if (mode == "type")
            faults_.setAdImage(mark, AdImageFault::WrongType);
        else if (mode == "ok")
            faults_.setAdImage(mark, AdImageFault::None);
        else
            return badRequest(res, "mode must be 404, type or ok");
        reply(res, Json{{"ok", true}, {"ad_images", faults_.describe()["ad_images"]}});
    });

    route("/__admin/episode", [this](const httplib::Request& req, httplib::Response& res) {
        const auto source = arg(req, "source"), id = arg(req, "id");
        int episode = 0;
        // Source and id only have to be present; the episode must be a number from 1 up.
        if (source.empty() || id.empty() || !parseInt(arg(req, "episode"), episode) || episode < 1)
            return badRequest(res, "give source, id and episode (from 1)");
        const auto mode = arg(req, "mode").empty() ? std::string("404") : arg(req, "mode");
        if (mode != "404" && mode != "ok")
            return badRequest(res, "mode must be 404 or ok");
        // The key has the form source/id/episode. The number is written out again from the parsed
        // value, so "03" and "3" name the same episode. Mode "ok" takes the mark away.
        faults_.setEpisodeMissing(source + "/" + id + "/" + std::to_string(episode), mode == "404");
        reply(res, Json{{"ok", true}, {"missing_episodes", faults_.describe()["missing_episodes"]}});
    });

    route("/__admin/hostile", [this](const httplib::Request& req, httplib::Response& res) {
        const auto mode = arg(req, "mode");
        // There is no default here: a call without a mode is refused, unlike the dead and episode
        // switches.
        if (mode != "on" && mode != "off")
            return badRequest(res, "mode must be on or off");
        faults_.setHostileCatalog(mode == "on");
        reply(res, Json{{"ok", true}, {"hostile_catalog", mode == "on"}});
    });

    route("/__admin/config", [this](const httplib::Request& req, httplib::Response& res) {
        Json patch = Json::object();
        // Starts from a copy of the parsed parameters and adds those of the body, so both sources
        // can be mixed in one call.
        httplib::Params all = req.params;
        httplib::detail::parse_query_text(req.body, all);
        // Only the exact words true, false and null change type; a number such as 5 stays the
        // string "5". When a key comes twice, the value met last overwrites the earlier one.
        for (const auto& [k, v] : all) {
            if (v == "true" || v == "false")
                patch[k] = v == "true";
            else if (v == "null")
                patch[k] = nullptr;
            else
                patch[k] = v;
        }
        // Refuses a call that would change nothing.
        if (patch.empty())
            return badRequest(res, "give at least one KEY=VALUE");
        faults_.mergeConfigOverrides(patch);
        reply(res, Json{{"ok", true}, {"config", faults_.configOverrides()}});
    });

    route("/__admin/reset", [this](const httplib::Request&, httplib::Response& res) {
        resetAll();
        reply(res, Json{{"ok", true}});
    });

    route("/__admin/requests", [this](const httplib::Request& req, httplib::Response& res) {
        int since = 0, limit = 200;
        // The results are ignored on purpose: a missing or malformed value leaves the defaults, 0
        // and 200, in place.
        parseInt(arg(req, "since"), since);
        parseInt(arg(req, "limit"), limit);
        // Negative numbers are raised to 0 before the casts, since -1 would turn into a huge
        // unsigned value. Filters that were not given are passed on as empty strings.
        reply(res, Json{{"ok", true},
                        {"last_seq", log_.lastSeq()},
                        {"arrived", log_.arrivals(arg(req, "listener"))},
                        {"requests",
                         log_.query(static_cast<std::uint64_t>(std::max(0, since)), arg(req, "listener"),
                                    arg(req, "path"), static_cast<size_t>(std::max(0, limit)))}});
    });

    // The full match keeps this path apart from the shorter /__admin/requests, so the order of the
    // two does not matter.
    route("/__admin/requests/clear", [this](const httplib::Request&, httplib::Response& res) {
        log_.clear();
        // last_seq is read after the clearing, so the reply shows where the numbering then stands.
        reply(res, Json{{"ok", true}, {"last_seq", log_.lastSeq()}});
    });

    route("/__admin/recovery-code", [this](const httplib::Request&, httplib::Response& res) {
        // The directory addresses are sent beside the code, so a caller can compare what the code
        // should lead to.
        Json dirs = Json::array();
        for (const auto& d : topology_.directories())
            dirs.push_back(d.url());
        reply(res, Json{{"ok", true}, {"code", topology_.recoveryCode()}, {"api_list", dirs}});
    });
}

} // namespace demo
