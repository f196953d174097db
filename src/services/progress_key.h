#pragma once
// The preference key under which an episode's resume position is kept.

#include <QString>

namespace quenna {

QString progressKey(const QString& source, const QString& videoId, int episodeIndex);

} // namespace quenna
