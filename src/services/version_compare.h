#pragma once
// The ordering of client and server version texts ("1.2.3", "v2.0 beta").

#include <QString>

namespace quenna {

// Negative, zero or positive as a is lower than, equal to or higher than b (first three numbers).
// A number too large for an integer raises FormatError.
int compareVersions(const QString& a, const QString& b);

} // namespace quenna
