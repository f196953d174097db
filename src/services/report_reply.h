#pragma once
// The catalog service's acknowledgement of a playback problem report.

#include <QByteArray>
#include <QString>

namespace quenna {

// The acknowledgement text of a report reply. A failed status, a reply that is not a JSON object,
// or a refusal raises.
QString readReportReply(int status, const QByteArray& body);

} // namespace quenna
