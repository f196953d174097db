// Vocabulary from which the demo catalog is assembled. Plain data; the
// catalog picks from these lists with a fixed-seed generator so that every
// run (and every machine) sees the same titles.
#pragma once

#include <string>
#include <vector>

namespace demo::words {

enum class DurationStyle { Movie, Series, Variety, Documentary, Short, AnimeMovie };
enum class NameStyle { General, Anime, ShortDrama };

struct CategorySeed {
    std::string name;
    std::vector<std::string> classes;
    std::vector<std::string> areas;
    int minEpisodes;
    int maxEpisodes;
    DurationStyle duration;
    NameStyle names;
    int weight; // relative share of the source's titles
};

struct SourceSeed {
    std::string sourceId;
    int titleCount;
    std::vector<CategorySeed> categories;
};

const std::vector<SourceSeed>& sourceSeeds();

// Title name parts.
const std::vector<std::string>& nameHeads();
const std::vector<std::string>& nameTails();
const std::vector<std::string>& namePeople();
const std::vector<std::string>& animeTails();
const std::vector<std::string>& shortDramaOpenings();
const std::vector<std::string>& shortDramaEndings();
const std::vector<std::string>& seasonSuffixes();

// Synopsis parts.
const std::vector<std::string>& synopsisPlaces();
const std::vector<std::string>& synopsisPeople();
const std::vector<std::string>& synopsisEvents();
const std::vector<std::string>& synopsisTurns();
const std::vector<std::string>& synopsisEndings();

// Poster captions drawn on the shared poster images (one per image).
const std::vector<std::string>& posterCaptions();

} // namespace demo::words
