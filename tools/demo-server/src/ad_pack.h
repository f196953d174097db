// The ad CDN: one pack script per ad token (a JS file carrying "packJson"
// and a JSON array of ads), the ad images, and the landing pages the ads
// link to. The images themselves are drawn by the media generator.
#pragma once

#include "fault_board.h"
#include "topology.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace demo {

struct AdEntry {
    std::string mark;
    std::string title;
    bool enabled = true;
    bool textOnly = false;
    int width = 0;
    int height = 0;
    std::string colour;  // ffmpeg colour of the drawn image
    std::string caption; // text drawn on the image
    std::string ext;     // "jpg" or "png"
    std::string fileName() const { return mark + "." + ext; }
};

// Every ad of the pack: a pre-roll (a101), poster cards (c111..c115),
// banners (d101..d104), text ads (901..910), plus a disabled banner (d105)
// and a poster whose mark lies outside every slot range (c110).
const std::vector<AdEntry>& adInventory();

class AdPack {
public:
    AdPack(const Topology& topology, const FaultBoard& faults, std::filesystem::path imageDir);

    static std::string tokenFor(const std::string& sourceId) { return "qd-ads-" + sourceId; }

    // "ads_token", "ads_url", "ads_cdn_url" for a source's runtime config.
    // The portrait source names no pack address, only the CDN, so the
    // client has to build "<cdn>/<token>.js" itself.
    nlohmann::ordered_json configFields(const std::string& sourceId) const;

    std::string script(const std::string& token) const;
    bool knownToken(const std::string& token) const;

    void install(httplib::Server& server) const;

private:
    nlohmann::ordered_json items(const std::string& token) const;

    const Topology& topology_;
    const FaultBoard& faults_;
    std::filesystem::path imageDir_;
};

} // namespace demo
