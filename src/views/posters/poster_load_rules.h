#pragma once
// Which poster addresses are loaded, which failures are worth a retry, and the size a poster is
// decoded at.

#include <QSize>
#include <QString>

namespace quenna {

// The trimmed address is usable: it parses, its scheme is http or https, it has a host.
bool validRemoteUrl(const QString& address);
// A 404 or 410 answer, recognised in any letter case.
bool isPermanentHttpFailure(const QString& description);
// The decode size for a box: each side times the ratio, rounded, clamped to 64..1600; a side
// that is unbounded, not a number or not above 0 gets none (-1).
QSize posterDecodeSize(double boxWidth, double boxHeight, double devicePixelRatio);

} // namespace quenna
