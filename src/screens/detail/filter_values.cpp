/*
 * Turns the free text of a title's area, class and year into values fit for filter links.
 */
#include "screens/detail/filter_values.h"

#include <QRegularExpression>

namespace quenna {

QStringList splitFilterValues(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,，/|]+"));
    QStringList values;
    for (const QString& piece : text.split(separators)) {
        const QString value = piece.trimmed();
        // "日本, /日本" splits into 日本, a blank and 日本; the blank and the repeat are dropped.
        if (!value.isEmpty() && !values.contains(value))
            values << value;
    }
    return values;
}

bool validFilterYear(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() != 4)
        return false;
    // "199x" is refused here, "0999" and "2200" by the range below.
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return false;
    const int year = trimmed.toInt();
    return year >= 1000 && year <= 2199;
}

} // namespace quenna
