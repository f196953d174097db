/*
 * Reads an integer from a JSON value that may hold it as text.
 */
#include "models/lenient_integer.h"

namespace quenna {

qint64 lenientInteger(const Json& value) {
    if (value.is_number())
        return toInteger(value, "number");
    bool ok = false;
    // The whole text must parse: " 320 " gives 320, but "320px" gives 0.
    const qint64 parsed = textForm(value).trimmed().toLongLong(&ok, 10);
    return ok ? parsed : 0;
}

} // namespace quenna
