// Who listens where. Every port is an offset from one base so that several
// demo instances (a developer's and a test run's) can live side by side.
//
//   base + 0                 admin API (/__admin/...)
//   base + 1 .. base + 3     API-list directories dir.0, dir.1, dir.2 (path /api_list/)
//   base + 10 + 10*s + n     catalog node n of source s (path /api/provide/)
//                            s = 0 lumen, 1 tianya, 2 videov, 3 xingyu
//   base + 90                media host on 127.0.0.1: embeds, playlists, content
//                            segments, posters, ad pack and images, web pages
//   base + 91                ad segment host on 127.0.0.2
//
// The last node of every source answers a few hundred milliseconds late, so
// that the client's fastest-node choice has something to choose.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace demo {

inline constexpr int kDefaultPortBase = 18700;
inline constexpr int kAdminOffset = 0;
inline constexpr int kDirectoryOffset = 1;
inline constexpr int kNodeOffset = 10;
inline constexpr int kNodeStride = 10;
inline constexpr int kMediaOffset = 90;
inline constexpr int kAdSegmentOffset = 91;
inline constexpr int kHighestOffset = kAdSegmentOffset;
inline constexpr int kSlowNodeDelayMs = 350;

inline constexpr const char* kMediaHost = "127.0.0.1";
inline constexpr const char* kAdSegmentHost = "127.0.0.2";
inline constexpr const char* kServerVersion = "3.2.0-demo";

struct NodeInfo {
    std::string id;     // "lumen.0"
    std::string source; // "lumen"
    int port = 0;
    int baseDelayMs = 0;
    std::string apiUrl() const; // http://127.0.0.1:PORT/api/provide/
};

struct SourceInfo {
    std::string id;
    std::string name;
    bool portrait = false;
    std::vector<NodeInfo> nodes;
};

struct DirectoryInfo {
    std::string id; // "dir.0"
    std::string group;
    int port = 0;
    std::string url() const; // http://127.0.0.1:PORT/api_list/
};

class Topology {
public:
    explicit Topology(int portBase);

    int portBase() const { return portBase_; }
    int adminPort() const { return portBase_ + kAdminOffset; }
    int mediaPort() const { return portBase_ + kMediaOffset; }
    int adSegmentPort() const { return portBase_ + kAdSegmentOffset; }

    // http://127.0.0.1:MEDIA_PORT without a trailing slash.
    std::string mediaOrigin() const;
    std::string adSegmentOrigin() const;

    const std::vector<SourceInfo>& sources() const { return sources_; }
    const std::vector<DirectoryInfo>& directories() const { return directories_; }
    const SourceInfo* findSource(const std::string& id) const;
    const NodeInfo* findNode(const std::string& id) const;

    // The body a directory answers with.
    nlohmann::ordered_json directoryReply(const DirectoryInfo& dir) const;

    // "STR1:" + base64url (no padding) of the JSON naming the three directories.
    std::string recoveryCode() const;

    // Machine-readable summary for the admin API and --help.
    nlohmann::ordered_json describe() const;
    std::string describeText() const;

private:
    int portBase_;
    std::vector<SourceInfo> sources_;
    std::vector<DirectoryInfo> directories_;
};

std::string base64UrlEncode(const std::string& bytes);

} // namespace demo
