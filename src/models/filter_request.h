#pragma once
// A request to show the catalog narrowed by one attribute: area, class or year.

#include <QString>
#include <optional>

namespace quenna {

struct FilterRequest {
    QString kind;  // "area", "class" or "year"
    QString value; // trimmed, not empty

    // Accepts the pair only when, after trimming, the kind is one of the three and the value is not empty.
    static std::optional<FilterRequest> make(const QString& kind, const QString& value);

    bool operator==(const FilterRequest&) const = default;
};

} // namespace quenna
