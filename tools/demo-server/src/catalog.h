// The demo catalog: a few hundred titles per source, assembled from word
// lists with a fixed seed so that ids, names and episode counts are stable
// across runs and machines (tests may hard-code them).
#pragma once

#include "topology.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace demo {

// How a title's episode addresses behave on the media host.
enum class EmbedMode {
    Redirect, // /embed/... answers 302 to a master playlist with inserted ads
    Direct,   // /embed/... answers 200 with a clean media playlist itself
    Plain,    // not an embed address at all: a plain playlist without ads
};

struct Title {
    std::string id;
    int pid = 0;
    std::string name;
    std::string image;
    std::string type;
    std::string videoClass;
    std::string year;
    std::string duration;
    std::string area;
    std::string content;
    std::vector<std::string> episodeNames; // main play line
    std::vector<std::string> extraNames;   // optional second play line
    EmbedMode embedMode = EmbedMode::Redirect;
    std::vector<size_t> like; // indexes into the source's titles
};

struct Category {
    int id = 0;
    std::string name;
};

struct SourceCatalog {
    std::string sourceId;
    bool portrait = false;
    std::vector<Category> categories;
    std::vector<Title> titles;       // generation order
    std::vector<size_t> newestFirst; // listing order
    std::map<std::string, size_t> byId;
};

struct ListFilter {
    std::string type;
    std::string area;
    std::string year;
    std::string videoClass;
};

class Catalog {
public:
    explicit Catalog(const Topology& topology);

    const SourceCatalog* source(const std::string& id) const;
    const Title* findTitle(const std::string& sourceId, const std::string& titleId) const;

    // Operation payloads (without the common envelope).
    nlohmann::ordered_json index(const SourceCatalog& src) const;
    nlohmann::ordered_json categories(const SourceCatalog& src) const;
    nlohmann::ordered_json list(const SourceCatalog& src, int page, int limit,
                                const ListFilter& filter) const;
    nlohmann::ordered_json search(const SourceCatalog& src, const std::string& keyword, int page,
                                  int limit) const;
    nlohmann::ordered_json detail(const SourceCatalog& src, const Title& title) const;

    // The "play" text of a title: name$url#name$url[$$$name$url...].
    std::string playText(const SourceCatalog& src, const Title& title) const;
    std::string episodeUrl(const SourceCatalog& src, const Title& title, size_t episode) const;
    size_t episodeCount(const Title& title) const {
        return title.episodeNames.size() + title.extraNames.size();
    }

    size_t titleCount() const;

    // A title as list pages show it.
    nlohmann::ordered_json summary(const SourceCatalog& src, const Title& title) const;

private:
    nlohmann::ordered_json page(const SourceCatalog& src, const std::vector<size_t>& hits, int page,
                                int limit) const;

    std::string mediaOrigin_;
    std::vector<SourceCatalog> sources_;
};

// Splits "a,b/c" style attribute texts the way the client does.
std::vector<std::string> splitAttributeValues(const std::string& text);

// Small generator with a fixed algorithm (splitmix64): std distributions differ
// between standard libraries, and the catalog must not.
class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // Uniform-enough integer in [0, bound).
    size_t below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(next() % bound); }
    int between(int low, int high) {
        return low + static_cast<int>(below(static_cast<size_t>(high - low + 1)));
    }
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }

private:
    std::uint64_t state_;
};

std::uint64_t fnv1a64(const std::string& text);

} // namespace demo
