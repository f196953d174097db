/*
 * Serves demo episodes by computing everything from the address: source, title and episode are
 * checked against the catalog and the fault board, then hashed to pick one of the generated clips.
 * Redirect, master playlist and media playlist therefore agree without any stored session. The
 * playlists point back to the segment routes here and, for ads, to the second host. Handlers
 * capture this object, which itself holds only references, so it and the four objects it refers to
 * must outlive the servers.
 */
#include "hls_routes.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <sstream>

namespace demo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPlaylistType = "application/vnd.apple.mpegurl";

// Reads the whole file into memory before answering. On failure it has already written the 404, so
// callers use the result only to decide on extra headers.
bool serveFile(const fs::path& path, const char* contentType, httplib::Response& res) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    res.set_content(ss.str(), contentType);
    return true;
}

std::string fmtSeconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", s);
    return buf;
}

std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html><html lang=\"zh-CN\"><meta charset=\"utf-8\"><title>" + title +
           "</title><body><h1>" + title + "</h1>" + body + "</body></html>";
}

} // namespace

MediaRoutes::MediaRoutes(const Topology& topology, const Catalog& catalog, const MediaGenerator& media,
                         const FaultBoard& faults)
    : topology_(topology), catalog_(catalog), media_(media), faults_(faults) {}

// The same three values give the same clip on every request, which keeps a reloaded playlist on
// the same content. The episode is hashed as a number, so "01" and "1" share a clip.
int MediaRoutes::clipFor(const std::string& sourceId, const std::string& titleId, size_t episode) const {
    const auto h = fnv1a64(sourceId + "/" + titleId + "/" + std::to_string(episode));
    return static_cast<int>(h % MediaGenerator::kClipCount);
}

// Returns null for an unknown title, an episode out of range or one marked missing, and callers
// answer 404 to all three alike. Episodes count from 1 across both play lines: 12 main and 3 extra
// names accept 1 to 15.
const Title* MediaRoutes::resolve(const std::string& sourceId, const std::string& titleId,
                                  const std::string& episode) const {
    const auto* title = catalog_.findTitle(sourceId, titleId);
    if (!title)
        return nullptr;
    // Text too large for a long is clamped to its maximum and then fails the range check. Handlers
    // rely on this: they call std::stoul on the same text only after resolve has succeeded.
    const long ep = std::strtol(episode.c_str(), nullptr, 10);
    if (ep < 1 || static_cast<size_t>(ep) > catalog_.episodeCount(*title))
        return nullptr;
    // The key is rebuilt from the parsed number, so a request for episode "007" still finds the
    // entry for 7.
    if (faults_.episodeMissing(sourceId + "/" + titleId + "/" + std::to_string(ep)))
        return nullptr;
    return title;
}

// The variant addresses are relative, so a player resolves them beside master.m3u8, under the same
// source, title and episode. That is why one constant text fits every episode.
std::string MediaRoutes::masterPlaylist() const {
    return "#EXTM3U\n"
           "#EXT-X-VERSION:3\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=900000,RESOLUTION=640x360\n"
           "360p/index.m3u8\n"
           "#EXT-X-STREAM-INF:BANDWIDTH=450000,RESOLUTION=640x360\n"
           "low/index.m3u8\n";
}

std::string MediaRoutes::mediaPlaylist(int clip, bool withAds) const {
    const auto& content = media_.clipSegments(clip);
    const auto& ad = media_.adSegments();
    double longest = 0;
    for (const auto& s : content)
        longest = std::max(longest, s.seconds);
    // Ad lengths count even when withAds is false, so a clip has the same target duration in both
    // forms. It is rounded up because no segment may exceed it: a longest segment of 9.6 s gives
    // 10.
    for (const auto& s : ad)
        longest = std::max(longest, s.seconds);

    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" +
                      std::to_string(static_cast<int>(std::ceil(longest))) +
                      "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    // Ad addresses are absolute because they live on another host; content addresses start at the
    // root and so resolve to whichever host served the playlist.
    const std::string adBase = topology_.adSegmentOrigin() + "/adv/spot/";
    const std::string contentBase = "/media/content/" + std::to_string(clip) + "/";
    // A discontinuity goes before and after the run because timestamps and encoding may change at
    // both joins. The count is capped at the number of ad segments.
    auto adRun = [&](size_t count) {
        out += "#EXT-X-DISCONTINUITY\n";
        for (size_t i = 0; i < count && i < ad.size(); ++i)
            out += "#EXTINF:" + fmtSeconds(ad[i].seconds) + ",\n" + adBase + ad[i].file + "\n";
        out += "#EXT-X-DISCONTINUITY\n";
    };
    if (withAds)
        adRun(ad.size()); // pre-roll: the whole ad clip
    for (size_t i = 0; i < content.size(); ++i) {
        // With ad segments a0, a1 and content c0, c1, c2 the order is a0 a1 c0 c1 a0 c2. Content
        // of two segments or fewer gets no mid-roll.
        if (withAds && i == 2)
            adRun(1); // mid-roll: one ad segment
        out += "#EXTINF:" + fmtSeconds(content[i].seconds) + ",\n" + contentBase + content[i].file + "\n";
    }
    out += "#EXT-X-ENDLIST\n";
    return out;
}

void MediaRoutes::installMediaHost(httplib::Server& server) const {
    // Gives capture groups 1 to 3 in each route below, so a group added in front would shift them.
    // Title ids must be digits: an id such as "h12" matches no route.
    const std::string ids = R"(([a-z0-9]+)/([0-9]+)/([0-9]+))";

    server.Get("/embed/" + ids + "/index.m3u8", [this](const httplib::Request& req, httplib::Response& res) {
        const auto src = req.matches[1].str(), id = req.matches[2].str(), ep = req.matches[3].str();
        const auto* title = resolve(src, id, ep);
        if (!title) {
            res.status = 404;
            res.set_content("no such episode", "text/plain");
            return;
        }
        const int clip = clipFor(src, id, std::stoul(ep));
        // Only Direct is singled out; a Plain title requested through this address is redirected
        // like a Redirect one.
        if (title->embedMode == EmbedMode::Direct) {
            // This embedding service cleans its playlists itself.
            res.set_content(mediaPlaylist(clip, false), kPlaylistType);
            return;
        }
        char key[24];
        // Sixteen hex digits and the terminator fit the buffer. The key depends only on the ids,
        // so repeated requests get the same Location.
        std::snprintf(key, sizeof key, "%016llx",
                      static_cast<unsigned long long>(fnv1a64("key:" + src + id + ep)));
        res.status = 302;
        res.set_header("Location", topology_.mediaOrigin() + "/hls/" + src + "/" + id + "/" + ep +
                                       "/master.m3u8?auth_key=" + key);
        res.set_content("", "text/plain");
    });

    server.Get("/hls/" + ids + "/master.m3u8", [this](const httplib::Request& req, httplib::Response& res) {
        if (!resolve(req.matches[1].str(), req.matches[2].str(), req.matches[3].str())) {
            res.status = 404;
            res.set_content("no such episode", "text/plain");
            return;
        }
        res.set_content(masterPlaylist(), kPlaylistType);
    });

    // The variant name is matched but not used: 360p and low return the same playlist, ads
    // included.
    server.Get("/hls/" + ids + "/(360p|low)/index.m3u8", [this](const httplib::Request& req,
                                                                httplib::Response& res) {
        const auto src = req.matches[1].str(), id = req.matches[2].str(), ep = req.matches[3].str();
        if (!resolve(src, id, ep)) {
            res.status = 404;
            res.set_content("no such episode", "text/plain");
            return;
        }
        res.set_content(mediaPlaylist(clipFor(src, id, std::stoul(ep)), true), kPlaylistType);
    });

    server.Get("/vod/" + ids + "/index.m3u8", [this](const httplib::Request& req, httplib::Response& res) {
        const auto src = req.matches[1].str(), id = req.matches[2].str(), ep = req.matches[3].str();
        if (!resolve(src, id, ep)) {
            res.status = 404;
            res.set_content("no such episode", "text/plain");
            return;
        }
        res.set_content(mediaPlaylist(clipFor(src, id, std::stoul(ep)), false), kPlaylistType);
    });

    // The pattern confines the name to a numbered segment or index.m3u8, with no slash, so the
    // joined path stays in the clip's directory. Keep that when widening it.
    server.Get(R"(/media/content/([0-9]+)/(seg_[0-9]+\.ts|index\.m3u8))", [this](const httplib::Request& req,
                                                                                 httplib::Response& res) {
        const int clip = std::stoi(req.matches[1].str());
        // The pattern admits no sign, so only the upper bound needs a check; valid clips run from
        // 0 to kClipCount - 1.
        if (clip >= MediaGenerator::kClipCount) {
            res.status = 404;
            return;
        }
        const auto file = req.matches[2].str();
        serveFile(media_.clipDir(clip) / file, file.ends_with(".ts") ? "video/mp2t" : kPlaylistType, res);
    });

    server.Get(
        R"(/posters/(land|port)/([0-9]+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
            const auto path = media_.posterDir() / req.matches[1].str() / (req.matches[2].str() + ".jpg");
            // The cache header is set only once the image was read, so a 404 is not kept for an
            // hour.
            if (serveFile(path, "image/jpeg", res))
                res.set_header("Cache-Control", "max-age=3600");
        });

    server.Get("/support/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            page("技术支持", "<p>这是演示服务的技术支持页面。遇到问题请在客户端中使用“报告问题”。</p>"),
            "text/html; charset=utf-8");
    });
    server.Get(R"(/releases/(mirror/)?)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("客户端发布页", "<p>最新版本与历史版本的下载（演示）。</p>"),
                        "text/html; charset=utf-8");
    });
    server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(page("演示媒体服务", "<pre>" + topology_.describeText() + "</pre>"),
                        "text/html; charset=utf-8");
    });
}

// Needs a server of its own at the ad segment origin, with paths matching adBase in mediaPlaylist.
// There is no clip number because all playlists share one ad clip.
void MediaRoutes::installAdSegmentHost(httplib::Server& server) const {
    server.Get(R"(/adv/spot/(seg_[0-9]+\.ts|index\.m3u8))", [this](const httplib::Request& req,
                                                                   httplib::Response& res) {
        const auto file = req.matches[1].str();
        serveFile(media_.adClipDir() / file, file.ends_with(".ts") ? "video/mp2t" : kPlaylistType, res);
    });
}

} // namespace demo
