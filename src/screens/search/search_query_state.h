#pragma once
// What the search screen asks for: a keyword, the source it searches and a page. Never changed in
// place; every change makes a new one.

#include <QString>
#include <optional>

namespace quenna {

struct SearchQueryState {
    static constexpr int kPageSize = 55;

    QString keyword;  // trimmed; empty before the first search
    QString sourceId; // the source selected when the screen opened, or empty
    int page = 1;     // 1..20
    int pageSize = kPageSize;

    // The same query on another page, and with another keyword when one is given.
    SearchQueryState copyWith(int page, std::optional<QString> keyword = std::nullopt) const;

    bool operator==(const SearchQueryState&) const = default;
};

} // namespace quenna
