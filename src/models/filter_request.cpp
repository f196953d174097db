/*
 * Checks a filter pair; the trimmed kind is compared case-sensitively, so " area " passes and
 * "Area" does not.
 */
#include "models/filter_request.h"

namespace quenna {

std::optional<FilterRequest> FilterRequest::make(const QString& kind, const QString& value) {
    const QString k = kind.trimmed();
    const QString v = value.trimmed();
    if (v.isEmpty() || (k != u"area" && k != u"class" && k != u"year"))
        return std::nullopt;
    return FilterRequest{k, v};
}

} // namespace quenna
