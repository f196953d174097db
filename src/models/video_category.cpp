/*
 * Extracts category names from a reply; absent or null containers give an empty list, while
 * containers of another type raise TypeError.
 */
#include "models/video_category.h"

#include "core/display_text.h"
#include "core/errors.h"

namespace quenna {

QList<VideoCategory> VideoCategory::listFromReply(const Json& reply) {
    QList<VideoCategory> categories;
    const Json* data = fieldOf(reply, "data");
    if (!data || data->is_null())
        return categories;
    if (!data->is_object())
        throw TypeError(QStringLiteral("category \"data\" is not an object"));
    const Json* types = fieldOf(*data, "types");
    if (!types || types->is_null())
        return categories;
    if (!types->is_array())
        throw TypeError(QStringLiteral("category \"types\" is not an array"));
    for (const Json& entry : *types) {
        if (!entry.is_object())
            continue;
        // Called only for the type check: a present id or pid that is neither a number nor null
        // raises TypeError and abandons the whole list.
        numberOf(entry, "id");
        numberOf(entry, "pid");
        VideoCategory category{singleLineText(textOf(entry, "name"))};
        // Trimmed for the test only; the name is stored with its outer blanks.
        if (!category.name.trimmed().isEmpty())
            categories.append(category);
    }
    return categories;
}

} // namespace quenna
