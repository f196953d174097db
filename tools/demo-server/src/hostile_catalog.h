// Catalog replies a careless or hostile server might send, for testing how the client copes:
// pages of 5 000 titles, the first named with 10 000 characters, others with emoji, right-to-left
// text, control characters and NUL, page counts beyond 2^31, and details with 20 000 episodes.
#pragma once

#include "catalog.h"

#include <nlohmann/json.hpp>
#include <string>

namespace demo::hostile {

constexpr int kTitles = 5000;
constexpr int kEpisodes = 20000;

// A list, search or index page (without the envelope). Its titles are "h0" … "h4999".
nlohmann::ordered_json page(const Catalog& catalog, const SourceCatalog& src);
// The detail of "hN" (or of a real title id), or null for an unknown id.
nlohmann::ordered_json detail(const Catalog& catalog, const SourceCatalog& src, const std::string& id);

} // namespace demo::hostile
