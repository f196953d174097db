#pragma once
// How the ad pack's size fields are read: servers send them as numbers or as text.

#include "core/json_text.h"

#include <QtGlobal>

namespace quenna {

// A number truncated to an integer; anything else read as decimal text; 0 when that fails.
qint64 lenientInteger(const Json& value);

} // namespace quenna
