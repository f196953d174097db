/*
 * Derives the next search query from the current one: the source is carried over, the page size
 * always becomes kPageSize.
 */
#include "screens/search/search_query_state.h"

namespace quenna {

SearchQueryState SearchQueryState::copyWith(int newPage, std::optional<QString> newKeyword) const {
    return SearchQueryState{.keyword = newKeyword.value_or(keyword),
                            .sourceId = sourceId,
                            .page = newPage,
                            .pageSize = kPageSize};
}

} // namespace quenna
