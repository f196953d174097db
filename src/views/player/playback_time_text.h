#pragma once
// How the player controls write a position or a duration.

#include <QString>

namespace quenna {

// m:ss under an hour, h:mm:ss from an hour up, from the time truncated to whole seconds; a negative
// time reads as 0:00.
QString playbackTimeText(qint64 ms);

} // namespace quenna
