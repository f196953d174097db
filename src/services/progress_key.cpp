/*
 * Builds the key from the same kProgress family that PlaybackPreferences reads and writes.
 */
#include "services/progress_key.h"

#include "services/stored_settings.h"

namespace quenna {

QString progressKey(const QString& source, const QString& videoId, int episodeIndex) {
    return settings::kProgress.at(source, videoId, QString::number(episodeIndex)).key();
}

} // namespace quenna
