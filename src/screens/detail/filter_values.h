#pragma once
// How a title's area, class and year texts become filter links.

#include <QString>
#include <QStringList>

namespace quenna {

// Pieces between runs of ",", "，", "/" and "|", trimmed, without empties or repeats.
QStringList splitFilterValues(const QString& text);
// Exactly four characters after trimming, an integer from 1000 to 2199.
bool validFilterYear(const QString& text);

} // namespace quenna
