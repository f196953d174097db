/*
 * Derives the address of each demo listener from one port base and renders the result for
 * different readers. The constructor fills the source and directory tables once, and the other
 * methods only read them. From those tables come the directory replies, the recovery code and the
 * JSON and text summaries, so a changed port or source shows up in all of them.
 */
#include "topology.h"

#include <sstream>

namespace demo {

namespace {

// Nothing is inserted between port and path, so the path must begin with a slash.
std::string localUrl(int port, const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

struct SourceSeed {
    const char* id;
    const char* name;
    bool portrait;
    int nodeCount;
};

// The position in this table is the s of the port formula, so reordering or inserting rows moves
// the ports of the sources behind. A nodeCount above kNodeStride would run into the next source's
// ports.
constexpr SourceSeed kSources[] = {
    {"lumen", "流光影视", false, 3},
    {"tianya", "天涯剧场", false, 2},
    {"videov", "竖屏短剧", true, 3},
    {"xingyu", "星雨动漫", false, 2},
};

} // namespace

std::string NodeInfo::apiUrl() const {
    return localUrl(port, "/api/provide/");
}

std::string DirectoryInfo::url() const {
    return localUrl(port, "/api_list/");
}

Topology::Topology(int portBase) : portBase_(portBase) {
    int s = 0;
    for (const auto& seed : kSources) {
        SourceInfo src{seed.id, seed.name, seed.portrait, {}};
        for (int n = 0; n < seed.nodeCount; ++n) {
            NodeInfo node;
            node.id = std::string(seed.id) + "." + std::to_string(n);
            node.source = seed.id;
            // With base 18700, xingyu (s = 3) node 1 gets 18700 + 10 + 30 + 1 = 18741.
            node.port = portBase + kNodeOffset + kNodeStride * s + n;
            // Only the last node is slow, such as lumen.2 with 350 ms; a source with a single node
            // would have no fast one.
            node.baseDelayMs = (n == seed.nodeCount - 1) ? kSlowNodeDelayMs : 0;
            src.nodes.push_back(node);
        }
        sources_.push_back(std::move(src));
        ++s;
    }
    const char* groups[] = {"pool", "chain,links", "pool,chain,links"};
    // The bound must match the length of groups. With base 18700 the ports are 18701 to 18703.
    for (int d = 0; d < 3; ++d) {
        directories_.push_back({"dir." + std::to_string(d), groups[d], portBase + kDirectoryOffset + d});
    }
}

std::string Topology::mediaOrigin() const {
    return "http://" + std::string(kMediaHost) + ":" + std::to_string(mediaPort());
}

// A different loopback address from the media host, so ad segments differ from content segments by
// host as well as by port.
std::string Topology::adSegmentOrigin() const {
    return "http://" + std::string(kAdSegmentHost) + ":" + std::to_string(adSegmentPort());
}

// The pointer refers into sources_ and lives as long as this Topology does; an unknown id gives
// null.
const SourceInfo* Topology::findSource(const std::string& id) const {
    for (const auto& s : sources_)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Expects a full node id such as "lumen.1"; a bare source id like "lumen" matches no node and
// gives null.
const NodeInfo* Topology::findNode(const std::string& id) const {
    for (const auto& s : sources_)
        for (const auto& n : s.nodes)
            if (n.id == id)
                return &n;
    return nullptr;
}

// The three directories overlap on purpose: any one of them is enough to
// reach every source, and the same node is spelled differently in different
// directories (bare origin versus full API path) so that address
// normalization on the client side has work to do.
nlohmann::ordered_json Topology::directoryReply(const DirectoryInfo& dir) const {
    using nlohmann::ordered_json;
    ordered_json entries = ordered_json::array();
    // Entries carry the source's id, not the node's, so a source with several listed nodes appears
    // several times under one id.
    auto entry = [&](const SourceInfo& src, const std::string& url, const std::string& group) {
        ordered_json e;
        e["id"] = src.id;
        e["name"] = src.name;
        e["url"] = url;
        e["group"] = group;
        entries.push_back(std::move(e));
    };
    // For a source with three nodes, dir.0 lists nodes 0 and 1, dir.1 lists 1 and 2, and dir.2
    // lists all three. With two nodes, dir.1 is left with node 1 alone.
    for (const auto& src : sources_) {
        const auto count = static_cast<int>(src.nodes.size());
        for (int n = 0; n < count; ++n) {
            const auto& node = src.nodes[static_cast<size_t>(n)];
            if (dir.id == "dir.0" && n <= 1) {
                // Bare origin: the client appends /api/provide/ itself.
                entry(src, "http://127.0.0.1:" + std::to_string(node.port), dir.group);
            } else if (dir.id == "dir.1" && n >= 1) {
                // Same group, other spelling: must still be accepted.
                entry(src, node.apiUrl(), n == 1 ? " Chain,Links " : dir.group);
            } else if (dir.id == "dir.2") {
                // apiUrl already ends in a slash, so this spelling ends in two.
                entry(src, node.apiUrl() + "/", dir.group);
            }
        }
    }
    if (dir.id == "dir.1") {
        // An entry of another group inside this directory is ignored by
        // clients; it points at a port where nobody listens.
        ordered_json stray;
        stray["id"] = sources_.front().id;
        stray["name"] = sources_.front().name;
        stray["url"] = "http://127.0.0.1:" + std::to_string(portBase_ + kMediaOffset - 1) + "/api/provide/";
        stray["group"] = "pool";
        entries.push_back(std::move(stray));
    }
    if (dir.id == "dir.2") {
        // Two irregular entries close the list: a bare string where objects are usual, and an
        // object with an empty id and no group.
        entries.push_back("retired-entry");
        entries.push_back(ordered_json{{"id", ""}, {"name", "无标识"}, {"url", "http://127.0.0.1:1/"}});
    }
    ordered_json reply;
    reply["code"] = 1;
    reply["msg"] = "ok";
    reply["api_version"] = 1;
    reply["server_version"] = kServerVersion;
    reply["group"] = dir.group;
    reply["sources"] = std::move(entries);
    return reply;
}

std::string base64UrlEncode(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended, which would
    // spill ones into the neighbouring bytes of v.
    const auto byte = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte becomes two characters and two become three, without "=" padding: "M"
    // gives "TQ" and "Ma" gives "TWE". When the length is a multiple of three, neither branch
    // runs.
    if (i + 1 == bytes.size()) {
        const unsigned v = byte(i) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

// The ordered JSON type keeps the keys in the order written here, so the same port base yields the
// same code text.
std::string Topology::recoveryCode() const {
    nlohmann::ordered_json payload;
    payload["v"] = 1;
    payload["type"] = "streaming_apilist";
    payload["api_list"] = nlohmann::ordered_json::array();
    for (const auto& d : directories_)
        payload["api_list"].push_back(d.url());
    return "STR1:" + base64UrlEncode(payload.dump());
}

nlohmann::ordered_json Topology::describe() const {
    nlohmann::ordered_json j;
    j["port_base"] = portBase_;
    j["admin"] = localUrl(adminPort(), "/__admin/");
    j["media"] = mediaOrigin() + "/";
    j["ad_segments"] = adSegmentOrigin() + "/";
    j["directories"] = nlohmann::ordered_json::array();
    // A braced list of string-keyed pairs turns into a JSON object, so each push adds one object
    // rather than a nested array.
    for (const auto& d : directories_)
        j["directories"].push_back({{"id", d.id}, {"group", d.group}, {"url", d.url()}});
    j["sources"] = nlohmann::ordered_json::array();
    for (const auto& s : sources_) {
        nlohmann::ordered_json src{{"id", s.id}, {"name", s.name}, {"portrait", s.portrait}};
        src["nodes"] = nlohmann::ordered_json::array();
        for (const auto& n : s.nodes)
            src["nodes"].push_back({{"id", n.id}, {"url", n.apiUrl()}, {"base_delay_ms", n.baseDelayMs}});
        j["sources"].push_back(std::move(src));
    }
    j["recovery_code"] = recoveryCode();
    return j;
}

std::string Topology::describeText() const {
    std::ostringstream out;
    out << "  admin        127.0.0.1:" << adminPort() << "  (/__admin/...)\n";
    for (const auto& d : directories_)
        out << "  " << d.id << "        " << d.url() << "  group \"" << d.group << "\"\n";
    // Node ids are padded to nine columns: "lumen.0" gets two spaces and "tianya.0" one. The size
    // check guards the unsigned subtraction, which would wrap for a longer id.
    for (const auto& s : sources_)
        for (const auto& n : s.nodes)
            out << "  " << n.id << (n.id.size() < 9 ? std::string(9 - n.id.size(), ' ') : "") << "    "
                << n.apiUrl() << (n.baseDelayMs ? "  (slow: +" + std::to_string(n.baseDelayMs) + " ms)" : "")
                << "\n";
    out << "  media        " << mediaOrigin() << "/\n";
    out << "  ad segments  " << adSegmentOrigin() << "/\n";
    return out.str();
}

} // namespace demo
