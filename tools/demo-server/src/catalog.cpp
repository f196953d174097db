/*
 * Invents a video catalog for each source in the constructor and afterwards only answers queries
 * from it. The random choices for a source come from one SeededRandom seeded with its id, so the
 * same build produces the same titles on each run. The order of draws is therefore part of the
 * data: adding, removing or moving one changes what follows it in that source. Titles stay where
 * they were created, and byId, like and newestFirst refer to them by position. The list queries
 * collect such positions and hand them to page(), while detail() adds the play lines.
 */
#include "catalog.h"

#include "word_lists.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace demo {

namespace {

// Mixed with the hash of each source id; changing it replaces the whole generated catalog.
constexpr std::uint64_t kCatalogSeed = 0x51a7c0de2024ULL;
constexpr size_t kIndexSize = 24;
constexpr size_t kLikeCount = 8;

// Returns a reference into v, so v must not be empty and must outlive the use of the result.
template <typename T> const T& pick(SeededRandom& rng, const std::vector<T>& v) {
    return v[rng.below(v.size())];
}

std::string twoDigits(size_t n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string makeName(SeededRandom& rng, words::NameStyle style) {
    using namespace words;
    switch (style) {
    case NameStyle::ShortDrama:
        if (rng.chance(80))
            return pick(rng, shortDramaOpenings()) + "，" + pick(rng, shortDramaEndings());
        return pick(rng, shortDramaEndings());
    case NameStyle::Anime:
        if (rng.chance(70))
            return pick(rng, nameHeads()) + pick(rng, animeTails());
        return pick(rng, nameHeads()) + "的" + pick(rng, namePeople());
    case NameStyle::General:
        break;
    }
    // The values 2 and 3 share the default branch, so head plus tail is the most common form.
    switch (rng.below(4)) {
    case 0:
        return pick(rng, nameHeads()) + "的" + pick(rng, namePeople());
    case 1:
        return pick(rng, nameHeads()) + "与" + pick(rng, nameHeads());
    default:
        return pick(rng, nameHeads()) + pick(rng, nameTails());
    }
}

std::string makeSynopsis(SeededRandom& rng, const std::string& name) {
    using namespace words;
    return "在" + pick(rng, synopsisPlaces()) + "，一位" + pick(rng, synopsisPeople()) +
           pick(rng, synopsisEvents()) + "。" + pick(rng, synopsisTurns()) + "。《" + name + "》" +
           pick(rng, synopsisEndings());
}

std::string joinWith(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// May return fewer than count: the limit of 40 draws ends the loop when the pool holds too few
// different values. With a filled pool and a count above 0 there is at least one, since the first
// draw cannot be a repeat.
std::vector<std::string> pickDistinct(SeededRandom& rng, const std::vector<std::string>& pool, size_t count) {
    std::vector<std::string> out;
    for (size_t tries = 0; out.size() < count && tries < 40; ++tries) {
        const auto& w = pick(rng, pool);
        if (std::find(out.begin(), out.end(), w) == out.end())
            out.push_back(w);
    }
    return out;
}

int pickYear(SeededRandom& rng) {
    // Skewed towards recent years, like a real catalog.
    const int a = rng.between(0, 27);
    const int b = rng.between(0, 27);
    // Taking the smaller of two offsets favours recent years: draws of 20 and 3 give 2022.
    return 2025 - std::min(a, b);
}

void fillEpisodes(SeededRandom& rng, Title& t, const words::CategorySeed& cat) {
    using words::DurationStyle;
    const int count = rng.between(cat.minEpisodes, cat.maxEpisodes);
    const auto n = static_cast<size_t>(count);
    switch (cat.duration) {
    case DurationStyle::Movie:
    case DurationStyle::AnimeMovie:
        t.duration =
            std::to_string(rng.between(cat.duration == DurationStyle::Movie ? 86 : 72, 148)) + "分钟";
        // The first entry is the film itself, and any further ones all get the same name for an
        // extended cut.
        for (size_t i = 0; i < n; ++i)
            t.episodeNames.push_back(i == 0 ? "正片" : "加长版");
        break;
    case DurationStyle::Documentary:
        // A single episode shows a running time, several show their number: n = 6 gives "全6集" and
        // names 第1集 to 第6集.
        t.duration = n == 1 ? std::to_string(rng.between(45, 95)) + "分钟" : "全" + std::to_string(n) + "集";
        for (size_t i = 0; i < n; ++i)
            t.episodeNames.push_back(n == 1 ? "正片" : "第" + std::to_string(i + 1) + "集");
        break;
    case DurationStyle::Variety:
        t.duration = "更新至第" + std::to_string(n) + "期";
        for (size_t i = 0; i < n; ++i)
            t.episodeNames.push_back("第" + twoDigits(i + 1) + "期");
        break;
    case DurationStyle::Series:
        // Only the label varies between complete and still running; the list holds n episodes in
        // both cases.
        t.duration = (rng.chance(70) ? "全" : "更新至") + std::to_string(n) + "集";
        for (size_t i = 0; i < n; ++i)
            t.episodeNames.push_back("第" + twoDigits(i + 1) + "集");
        break;
    case DurationStyle::Short:
        t.duration = "全" + std::to_string(n) + "集";
        for (size_t i = 0; i < n; ++i)
            t.episodeNames.push_back("第" + std::to_string(i + 1) + "集");
        break;
    }
    // A few titles carry a second play line with a trailer, as catalogs with
    // several play lines do; the client simply appends it.
    if (n < 20 && rng.chance(12))
        t.extraNames.push_back("预告");
}

} // namespace

// One step of the SplitMix64 generator: the state advances by a fixed odd constant and the result
// is a scrambled copy of it. The unsigned arithmetic is meant to wrap. Changing a constant or a
// shift changes every generated catalog.
std::uint64_t SeededRandom::next() {
    state_ += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// The 64-bit FNV-1a hash. Unlike std::hash it gives the same value with any standard library,
// which the seeds rely on.
std::uint64_t fnv1a64(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // unsigned char keeps bytes above 127 from being sign-extended where char is signed, which
    // would alter the hash of non-ASCII text.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::vector<std::string> splitAttributeValues(const std::string& text) {
    // Separators: ",", "，", "/", "|"; pieces trimmed, empties and repeats dropped.
    std::vector<std::string> out;
    std::string cur;
    // Ends the current piece. One made of blanks alone is dropped, as is one already in out, so
    // "a, b/a,," yields a and b.
    auto flush = [&] {
        const auto b = cur.find_first_not_of(" \t");
        const auto e = cur.find_last_not_of(" \t");
        if (b != std::string::npos) {
            auto piece = cur.substr(b, e - b + 1);
            if (std::find(out.begin(), out.end(), piece) == out.end())
                out.push_back(piece);
        }
        cur.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',' || text[i] == '/' || text[i] == '|') {
            flush();
        } else if (text.compare(i, 3, "，") == 0) {
            flush();
            // The full-width comma takes three bytes in UTF-8: two are skipped here and the third
            // by the loop's own increment.
            i += 2;
        } else {
            cur += text[i];
        }
    }
    // The last piece has no separator after it, so it is still waiting in cur.
    flush();
    return out;
}

Catalog::Catalog(const Topology& topology) : mediaOrigin_(topology.mediaOrigin()) {
    int sourceNumber = 0;
    for (const auto& seed : words::sourceSeeds()) {
        ++sourceNumber;
        const SourceInfo* info = topology.findSource(seed.sourceId);
        SourceCatalog src;
        src.sourceId = seed.sourceId;
        src.portrait = info && info->portrait;
        // Each source has a generator of its own, so editing the word lists of one does not shift
        // the draws of another.
        SeededRandom rng(kCatalogSeed ^ fnv1a64(seed.sourceId));

        int totalWeight = 0;
        int catId = 1;
        for (const auto& c : seed.categories) {
            src.categories.push_back({catId++, c.name});
            totalWeight += c.weight;
        }

        std::set<std::string> usedNames;
        // The first source starts at id 10101, the second at 20101. Steps are at most 4, so up to
        // 2500 titles fit before the next source's range. Inserting a source in the middle
        // renumbers the later ones.
        int nextId = sourceNumber * 10000 + 101;
        for (int i = 0; i < seed.titleCount; ++i) {
            // Weighted category choice.
            int roll = static_cast<int>(rng.below(static_cast<size_t>(totalWeight)));
            const words::CategorySeed* cat = &seed.categories.front();
            for (const auto& c : seed.categories) {
                if (roll < c.weight) {
                    cat = &c;
                    break;
                }
                roll -= c.weight;
            }

            Title t;
            t.id = std::to_string(nextId);
            nextId += rng.between(1, 4);
            t.type = cat->name;

            std::string name = makeName(rng, cat->names);
            // Names must be unique within a source. Up to 20 new draws are tried first, then a
            // season suffix, and finally numbers.
            for (int tries = 0; usedNames.count(name) && tries < 20; ++tries)
                name = makeName(rng, cat->names);
            if (usedNames.count(name))
                name += pick(rng, words::seasonSuffixes());
            // Ends for certain, since the name grows each round: a taken "X" becomes "X2", and if
            // that is taken too, "X23".
            for (int k = 2; usedNames.count(name); ++k)
                name += std::to_string(k);
            usedNames.insert(name);
            t.name = name;

            // Asks for one to three classes, but not for more than the category has.
            const size_t classCount = 1 + rng.below(std::min<size_t>(3, cat->classes.size()));
            t.videoClass = joinWith(pickDistinct(rng, cat->classes, classCount), rng.chance(60) ? "," : "/");
            std::vector<std::string> areas = {pick(rng, cat->areas)};
            // Replaces the single area drawn above with two, which gives the area filter some
            // joined values such as "A/B" to split.
            if (cat->areas.size() > 2 && rng.chance(8))
                areas = pickDistinct(rng, cat->areas, 2);
            t.area = joinWith(areas, "/");
            t.year = std::to_string(pickYear(rng));
            t.pid = rng.chance(40) ? rng.between(1000, 9999) : 0;
            fillEpisodes(rng, t, *cat);
            t.content = makeSynopsis(rng, t.name);

            // Drawn before the missing-poster choice, so both outcomes use up the same number of
            // draws.
            const size_t poster = rng.below(words::posterCaptions().size());
            if (rng.chance(2)) {
                // A handful of titles point at a poster the host does not have.
                t.image = mediaOrigin_ + "/posters/missing/" + t.id + ".jpg";
            } else {
                // Many titles share a poster number; the id in the query still gives each title an
                // image URL of its own.
                t.image = mediaOrigin_ + "/posters/" + (src.portrait ? "port/" : "land/") +
                          std::to_string(poster) + ".jpg?id=" + t.id;
            }
            // Depends on the position, not on a draw, so it does not disturb the random sequence.
            // Titles 11, 34, 57 become Direct and 13, 42, 71 Plain; where both tests hold, Direct
            // wins. The rest keep the default of Title.
            if (i % 23 == 11)
                t.embedMode = EmbedMode::Direct;
            else if (i % 29 == 13)
                t.embedMode = EmbedMode::Plain;

            // The size before push_back is the position the title is about to get, and t.id has to
            // be read before t is moved away.
            src.byId[t.id] = src.titles.size();
            src.titles.push_back(std::move(t));
        }

        // Related titles: others of the same category.
        for (size_t i = 0; i < src.titles.size(); ++i) {
            std::vector<size_t> same;
            for (size_t j = 0; j < src.titles.size(); ++j)
                if (j != i && src.titles[j].type == src.titles[i].type)
                    same.push_back(j);
            auto& like = src.titles[i].like;
            // Draws without repeats up to kLikeCount. The limit on tries ends the loop for small
            // categories: with three titles in one, each can have at most two related ones. An
            // empty list must not reach below().
            for (size_t tries = 0; like.size() < kLikeCount && tries < 64 && !same.empty(); ++tries) {
                const size_t j = same[rng.below(same.size())];
                if (std::find(like.begin(), like.end(), j) == like.end())
                    like.push_back(j);
            }
        }

        src.newestFirst.resize(src.titles.size());
        for (size_t i = 0; i < src.titles.size(); ++i)
            src.newestFirst[i] = i;
        // Sorts positions and not the titles themselves, because byId and like point at positions.
        // The stable sort keeps titles of the same year in the order they were created.
        std::stable_sort(src.newestFirst.begin(), src.newestFirst.end(), [&](size_t a, size_t b) {
            return std::stoi(src.titles[a].year) > std::stoi(src.titles[b].year);
        });
        sources_.push_back(std::move(src));
    }
}

// Returns null for an unknown id. The pointer leads into sources_, which no longer changes after
// construction, so it is good for the life of the Catalog.
const SourceCatalog* Catalog::source(const std::string& id) const {
    for (const auto& s : sources_)
        if (s.sourceId == id)
            return &s;
    return nullptr;
}

// Null covers both an unknown source and an id that this source does not have.
const Title* Catalog::findTitle(const std::string& sourceId, const std::string& titleId) const {
    const auto* src = source(sourceId);
    if (!src)
        return nullptr;
    const auto it = src->byId.find(titleId);
    return it == src->byId.end() ? nullptr : &src->titles[it->second];
}

size_t Catalog::titleCount() const {
    size_t n = 0;
    for (const auto& s : sources_)
        n += s.titles.size();
    return n;
}

nlohmann::ordered_json Catalog::summary(const SourceCatalog& src, const Title& t) const {
    nlohmann::ordered_json j;
    j["id"] = t.id;
    j["source"] = src.sourceId;
    j["pid"] = t.pid;
    j["name"] = t.name;
    j["image"] = t.image;
    j["type"] = t.type;
    j["class"] = t.videoClass;
    j["year"] = t.year;
    j["duration"] = t.duration;
    return j;
}

// Expects pageNo and limit to be at least 1, which ApiRoutes ensures by clamping. A page past the
// end is no error: it has an empty list and the same totals.
nlohmann::ordered_json Catalog::page(const SourceCatalog& src, const std::vector<size_t>& hits, int pageNo,
                                     int limit) const {
    const auto total = static_cast<int>(hits.size());
    nlohmann::ordered_json j;
    j["page"] = pageNo;
    // Rounds up: 49 hits at 24 a page give (49 + 23) / 24 = 3 pages, and no hits give 0.
    j["pagecount"] = (total + limit - 1) / limit;
    j["limit"] = limit;
    j["total"] = total;
    j["list"] = nlohmann::ordered_json::array();
    // Zero-based start of the page, so page 3 with a limit of 24 begins at 48. Multiplying as long
    // leaves room for high page numbers.
    const long first = static_cast<long>(pageNo - 1) * limit;
    for (long k = first; k < first + limit && k < total; ++k)
        j["list"].push_back(summary(src, src.titles[hits[static_cast<size_t>(k)]]));
    return j;
}

nlohmann::ordered_json Catalog::index(const SourceCatalog& src) const {
    // Cut to the newest titles before paging, so "total" counts just these and "pagecount" never
    // goes above 1.
    std::vector<size_t> hits(src.newestFirst.begin(),
                             src.newestFirst.begin() +
                                 static_cast<long>(std::min(kIndexSize, src.newestFirst.size())));
    return page(src, hits, 1, static_cast<int>(kIndexSize));
}

nlohmann::ordered_json Catalog::categories(const SourceCatalog& src) const {
    nlohmann::ordered_json types = nlohmann::ordered_json::array();
    for (const auto& c : src.categories)
        types.push_back({{"id", c.id}, {"pid", 0}, {"name", c.name}});
    // The nested braces build a JSON object, because the inner pair starts with a string.
    return {{"types", types}};
}

// A title must pass every filter that is set; an empty one is not applied. Type and year must be
// equal, while area and class match one piece of a joined value, so "香港" finds "大陆/香港". Hits keep
// the newest-first order.
nlohmann::ordered_json Catalog::list(const SourceCatalog& src, int pageNo, int limit,
                                     const ListFilter& f) const {
    auto has = [](const std::string& text, const std::string& want) {
        const auto parts = splitAttributeValues(text);
        return std::find(parts.begin(), parts.end(), want) != parts.end();
    };
    std::vector<size_t> hits;
    for (size_t i : src.newestFirst) {
        const auto& t = src.titles[i];
        if (!f.type.empty() && t.type != f.type)
            continue;
        if (!f.area.empty() && !has(t.area, f.area))
            continue;
        if (!f.year.empty() && t.year != f.year)
            continue;
        if (!f.videoClass.empty() && !has(t.videoClass, f.videoClass))
            continue;
        hits.push_back(i);
    }
    return page(src, hits, pageNo, limit);
}

nlohmann::ordered_json Catalog::search(const SourceCatalog& src, const std::string& keyword, int pageNo,
                                       int limit) const {
    std::vector<size_t> hits;
    // find("") matches every name, so without this check an empty keyword would return the whole
    // source.
    if (!keyword.empty()) {
        // A plain byte search within the name, so upper and lower case count as different.
        for (size_t i : src.newestFirst)
            if (src.titles[i].name.find(keyword) != std::string::npos)
                hits.push_back(i);
    }
    return page(src, hits, pageNo, limit);
}

// Takes a zero-based episode but writes it from 1 into the URL, the same number that the admin
// episode fault uses.
std::string Catalog::episodeUrl(const SourceCatalog& src, const Title& t, size_t episode) const {
    const std::string tail = src.sourceId + "/" + t.id + "/" + std::to_string(episode + 1);
    switch (t.embedMode) {
    case EmbedMode::Plain:
        return mediaOrigin_ + "/vod/" + tail + "/index.m3u8";
    // Direct and Redirect get the same kind of address, so the URL alone does not tell them apart.
    case EmbedMode::Direct:
    case EmbedMode::Redirect:
        break;
    }
    return mediaOrigin_ + "/embed/" + tail + "/index.m3u8";
}

// Joins name and address with "$", episodes with "#" and play lines with "$$$", as in
// "第01集$URL#第02集$URL$$$预告$URL". Names must not contain these separators.
std::string Catalog::playText(const SourceCatalog& src, const Title& t) const {
    std::string main;
    for (size_t i = 0; i < t.episodeNames.size(); ++i) {
        if (i)
            main += "#";
        main += t.episodeNames[i] + "$" + episodeUrl(src, t, i);
    }
    std::string extra;
    for (size_t i = 0; i < t.extraNames.size(); ++i) {
        if (i)
            extra += "#";
        // Numbering goes on after the main line: with 12 episodes the trailer is number 13, so its
        // address clashes with none of them.
        extra += t.extraNames[i] + "$" + episodeUrl(src, t, t.episodeNames.size() + i);
    }
    return extra.empty() ? main : main + "$$$" + extra;
}

nlohmann::ordered_json Catalog::detail(const SourceCatalog& src, const Title& t) const {
    auto j = summary(src, t);
    j["area"] = t.area;
    // Compares the whole area text, so a joined value such as "大陆/香港" falls through to "原声".
    j["lang"] = t.area == "大陆" ? "国语" : (t.area == "香港" ? "粤语" : "原声");
    j["content"] = t.content;
    j["play"] = playText(src, t);
    j["like"] = nlohmann::ordered_json::array();
    // Related titles are added as summaries; using detail() here would recurse, since titles can
    // be related to each other.
    for (size_t k : t.like)
        j["like"].push_back(summary(src, src.titles[k]));
    return j;
}

} // namespace demo
