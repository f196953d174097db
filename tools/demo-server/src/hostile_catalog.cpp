/*
 * Wraps real catalog entries in extreme values. Each hostile id "hN" carries its number, from
 * which page and detail derive the same underlying title and the same name, so a list entry and
 * its detail agree without stored state. The source must have at least one title.
 */
#include "hostile_catalog.h"

#include <cstdint>

namespace demo::hostile {

namespace {

using namespace std::string_literals;

// The name of hostile title n: the first one is 10 000 characters long, the others carry each
// kind of trouble in turn, every fifth one ordinary.
std::string nameOf(int n, const Title& real) {
    const std::string number = std::to_string(n);
    if (n == 0) {
        std::string name = "超长片名" + number;
        // size() counts bytes: the name starts at 13 and grows by 3 until it reaches 30001.
        while (name.size() < 30000) // 10 000 characters of three UTF-8 bytes each
            name += "长";
        return name;
    }
    switch (n % 5) {
    case 1:
        return "🎬🍿 全家福 👨‍👩‍👧‍👦 " + number;
    case 2:
        return "\u202B"
               "مرحبا بالعالم"
               "\u202C 片名 \u200F" +
               number;
    case 3:
        return "控制\x01字符\x07\t换行\r\n片名" + number;
    case 4:
        // The s suffix keeps the text after the NUL; as a plain literal it would end there.
        return "空\0字符片名"s + number;
    default:
        return real.name;
    }
}

// Wraps around the real titles: with 300 of them, n = 4999 uses index 199.
const Title& realTitle(const SourceCatalog& src, int n) {
    return src.titles[static_cast<size_t>(n) % src.titles.size()];
}

// At most five digits are accepted, so n cannot overflow. "h4999" gives 4999, while "h5000" and
// ordinary ids give -1.
int hostileNumber(const std::string& id) {
    if (id.size() < 2 || id[0] != 'h' || id.size() > 6)
        return -1;
    int n = 0;
    for (size_t i = 1; i < id.size(); ++i) {
        if (id[i] < '0' || id[i] > '9')
            return -1;
        n = n * 10 + (id[i] - '0');
    }
    return n < kTitles ? n : -1;
}

} // namespace

nlohmann::ordered_json page(const Catalog& catalog, const SourceCatalog& src) {
    nlohmann::ordered_json j;
    j["page"] = 1;
    // One more than a signed 32-bit integer can hold; the shift is done in 64 bits to produce it.
    j["pagecount"] = std::int64_t{1} << 31;
    j["limit"] = kTitles;
    j["total"] = -5;
    j["list"] = nlohmann::ordered_json::array();
    for (int n = 0; n < kTitles; ++n) {
        const Title& real = realTitle(src, n);
        auto item = catalog.summary(src, real);
        item["id"] = "h" + std::to_string(n);
        item["name"] = nameOf(n, real);
        j["list"].push_back(std::move(item));
    }
    return j;
}

nlohmann::ordered_json detail(const Catalog& catalog, const SourceCatalog& src, const std::string& id) {
    const int n = hostileNumber(id);
    const Title* real = n >= 0 ? &realTitle(src, n) : catalog.findTitle(src.sourceId, id);
    if (!real)
        return nullptr;
    auto j = catalog.detail(src, *real);
    // Echoes the requested id, since the payload was built from the real title and carries that
    // one's id.
    j["id"] = id;
    if (n >= 0)
        j["name"] = nameOf(n, *real);
    // Every episode address is one of the real title's, so that each of them plays.
    const size_t realCount = catalog.episodeCount(*real);
    std::string play;
    play.reserve(static_cast<size_t>(kEpisodes) * 80);
    for (int e = 0; e < kEpisodes; ++e) {
        if (e)
            play += '#';
        // Labels keep counting while addresses repeat: with 12 real episodes, e = 25 is labelled
        // 26 and uses index 1. The title needs at least one episode for the remainder to be
        // defined.
        play += "第" + std::to_string(e + 1) + "集$" +
                catalog.episodeUrl(src, *real, static_cast<size_t>(e) % realCount);
    }
    j["play"] = std::move(play);
    return j;
}

} // namespace demo::hostile
