/*
 * Serves a demo ad pack over HTTP: a script that puts the ad list on the browser's window object,
 * the pictures that list names, and a landing page for each ad. A client first gets a token and
 * addresses from configFields, then asks for the script under that token; the token is checked
 * against the configured sources before the list is written out as JSON. The list itself is one
 * constant inventory shared by the script and the landing pages. The script and picture handlers
 * keep a pointer to the AdPack, so it must outlive the server.
 */
#include "ad_pack.h"

#include <fstream>
#include <httplib.h>
#include <sstream>

namespace demo {

namespace {

// textOnly is not set here, so picture ads rely on its default in AdEntry.
AdEntry image(const std::string& mark, const std::string& title, int w, int h, const std::string& colour,
              const std::string& caption, const std::string& ext, bool enabled = true) {
    AdEntry s;
    s.mark = mark;
    s.title = title;
    s.enabled = enabled;
    s.width = w;
    s.height = h;
    s.colour = colour;
    s.caption = caption;
    s.ext = ext;
    return s;
}

AdEntry text(const std::string& mark, const std::string& title) {
    AdEntry s;
    s.mark = mark;
    s.title = title;
    s.textOnly = true;
    return s;
}

// Binary mode keeps the picture bytes unchanged. A file that cannot be opened gives an empty
// string, not an error, so the caller checks that it exists first.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

const std::vector<AdEntry>& adInventory() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The order counts: items() numbers the entries by position, which makes c110
    // number 7 and 901 number 13.
    static const std::vector<AdEntry> inventory = {
        image("a101", "片头推荐：夏日观影季", 640, 360, "0xc0392b", "夏日观影季 片头广告", "jpg"),
        image("c111", "会员专享 新片抢先看", 640, 360, "0x8e44ad", "会员专享", "jpg"),
        image("c112", "热门手游 今日开服", 640, 360, "0x16a085", "今日开服", "jpg"),
        image("c113", "智能手表 限时特惠", 640, 360, "0xd35400", "限时特惠", "jpg"),
        image("c114", "旅行季 机票低至三折", 640, 360, "0x2980b9", "机票三折", "jpg"),
        image("c115", "新品耳机 降噪升级", 640, 360, "0x2c3e50", "降噪升级", "jpg"),
        image("c110", "旧版海报位（不应出现）", 640, 360, "0x7f8c8d", "旧版海报位", "jpg"),
        image("d101", "横幅：新用户注册送会员", 1200, 160, "0xe67e22", "新用户注册送会员", "png"),
        image("d102", "横幅：高清片库全面升级", 1200, 160, "0x27ae60", "高清片库全面升级", "png"),
        image("d103", "横幅：下载客户端 离线观看", 1200, 160, "0x2471a3", "下载客户端 离线观看", "png"),
        image("d104", "横幅：周末影院 免费看", 1200, 160, "0xa93226", "周末影院 免费看", "png"),
        image("d105", "横幅：已下线活动", 1200, 160, "0x566573", "已下线活动", "png", false),
        text("901", "【公告】演示服务运行中，内容均为测试样片"),
        text("902", "新用户领取七天会员体验"),
        text("903", "热门剧集每日更新，敬请关注"),
        text("904", "意见反馈：播放问题请点击“报告问题”"),
        text("905", "周末影院：精选电影免费看"),
        text("906", "下载客户端，离线缓存更方便"),
        text("907", "邀请好友，双方各得三天会员"),
        text("908", "高清片源全面升级，画质更清晰"),
        text("909", "夜间模式已上线，观影更护眼"),
        text("910", "关注我们，获取最新片单"),
    };
    return inventory;
}

AdPack::AdPack(const Topology& topology, const FaultBoard& faults, std::filesystem::path imageDir)
    : topology_(topology), faults_(faults), imageDir_(std::move(imageDir)) {}

nlohmann::ordered_json AdPack::configFields(const std::string& sourceId) const {
    const auto token = tokenFor(sourceId);
    const auto* src = topology_.findSource(sourceId);
    nlohmann::ordered_json j;
    j["ads_token"] = token;
    // A portrait source gets a token but an empty script address. An unknown source id leaves src
    // null and gets the normal address.
    j["ads_url"] = (src && src->portrait) ? "" : topology_.mediaOrigin() + "/ads/" + token + ".js";
    // The address ends in two slashes. The script route accepts one or more after "/ads", so a
    // token with ".js" appended to it still matches; the picture route takes one slash only.
    j["ads_cdn_url"] = topology_.mediaOrigin() + "/ads//";
    return j;
}

bool AdPack::knownToken(const std::string& token) const {
    // Tokens are not stored: each source's token is worked out again and compared, so this agrees
    // with configFields as long as both use tokenFor.
    for (const auto& s : topology_.sources())
        if (tokenFor(s.id) == token)
            return true;
    return false;
}

nlohmann::ordered_json AdPack::items(const std::string& token) const {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    int number = 1;
    for (const auto& ad : adInventory()) {
        nlohmann::ordered_json j;
        j["mark"] = ad.mark;
        // Sent as text, and counted for every entry, disabled ones too. Those are not filtered out
        // but marked with status "0", which leaves it to the client to hide them.
        j["number"] = std::to_string(number++);
        j["pic"] = ad.textOnly ? "" : topology_.mediaOrigin() + "/ads/img/" + ad.fileName();
        if (ad.mark == "d102") {
            // Some packs write sizes as text; clients read them as integers.
            j["pic_height"] = std::to_string(ad.height);
            j["pic_width"] = std::to_string(ad.width);
        } else {
            j["pic_height"] = ad.height;
            j["pic_width"] = ad.width;
        }
        j["status"] = ad.enabled ? "1" : "0";
        j["title"] = ad.title;
        j["type"] = ad.textOnly ? "text" : "image";
        j["url"] = topology_.mediaOrigin() + "/promo/" + ad.mark + "?from=" + token;
        arr.push_back(std::move(j));
    }
    return arr;
}

// Wraps the list in a function called at once, so packJson stays local and __adPack is the one
// name added to the window. The token is inserted as it stands; the route passes only letters,
// digits, "_", "." and "-", none of which can end the string or the comment.
std::string AdPack::script(const std::string& token) const {
    std::string s;
    s += "/* ad pack " + token + " */\n";
    s += "(function (w) {\n";
    s += "  var packJson = " + items(token).dump(2) + ";\n";
    s += "  w.__adPack = { token: \"" + token + "\", items: packJson };\n";
    s += "})(window);\n";
    return s;
}

void AdPack::install(httplib::Server& server) const {
    server.Get(R"(/ads/+([A-Za-z0-9_.-]+)\.js)", [this](const httplib::Request& req, httplib::Response& res) {
        const auto token = req.matches[1].str();
        if (!knownToken(token)) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content(script(token), "application/javascript; charset=utf-8");
    });

    // The name is limited to lower-case letters and digits with one of two endings, so no slash or
    // extra dot from the request gets into the file path.
    server.Get(
        R"(/ads/img/([a-z0-9]+)\.(jpg|png))", [this](const httplib::Request& req, httplib::Response& res) {
            const auto mark = req.matches[1].str();
            const auto path = imageDir_ / (mark + "." + req.matches[2].str());
            const auto fault = faults_.adImage(mark);
            // Tested before the wrong type, so that fault shows only for a picture that is really
            // on disk.
            if (fault == AdImageFault::NotFound || !std::filesystem::exists(path)) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            // Answers with success and an HTML page in place of the picture, so a client has to
            // look at the type or the data to notice.
            if (fault == AdImageFault::WrongType) {
                res.set_content("<html><body>image moved</body></html>", "text/html; charset=utf-8");
                return;
            }
            // Set on the real picture alone; the fault answers above return without it, so this
            // caching time does not apply to them.
            res.set_header("Cache-Control", "max-age=600");
            res.set_content(readFile(path), req.matches[2].str() == "png" ? "image/png" : "image/jpeg");
        });

    server.Get(R"(/promo/([a-z0-9]+))", [](const httplib::Request& req, httplib::Response& res) {
        const auto mark = req.matches[1].str();
        // An unknown mark still gets a page, with the mark itself as its title. Marks match
        // [a-z0-9]+ and titles come from the inventory, so the request brings no markup into the
        // page.
        std::string title = mark;
        for (const auto& ad : adInventory())
            if (ad.mark == mark)
                title = ad.title;
        res.set_content("<!doctype html><html lang=\"zh-CN\"><meta charset=\"utf-8\"><title>" + title +
                            "</title><body><h1>" + title + "</h1><p>演示广告落地页（" + mark +
                            "）。</p></body></html>",
                        "text/html; charset=utf-8");
    });
}

} // namespace demo
