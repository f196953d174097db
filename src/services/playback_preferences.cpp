/*
 * Reads and writes resume positions and playback choices. Positions go straight to the preference
 * store, keyed by source, video and episode index, while volume, autoplay and hardware decoding
 * pass through UserSettings. setProgress either ignores, erases or stores a position, and progress
 * reads back what is left.
 */
#include "services/playback_preferences.h"

#include "services/stored_settings.h"
#include "services/user_settings.h"

#include <QDir>

namespace quenna {

namespace {

constexpr std::chrono::seconds kMinimumPosition{30};

} // namespace

std::optional<std::chrono::milliseconds>
PlaybackPreferences::progress(const QString& source, const QString& videoId, int episodeIndex) const {
    const auto stored = read(m_store, settings::kProgress.at(source, videoId, QString::number(episodeIndex)));
    if (!stored)
        return std::nullopt;
    return std::chrono::milliseconds(*stored);
}

void PlaybackPreferences::setProgress(const QString& source, const QString& videoId, int episodeIndex,
                                      std::chrono::microseconds position,
                                      std::chrono::microseconds duration) {
    // An earlier entry survives: a report of 10 s leaves a stored 20 minutes in place.
    if (position < kMinimumPosition)
        return;
    const qint64 positionMs = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    const qint64 durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    const auto entry = settings::kProgress.at(source, videoId, QString::number(episodeIndex));
    if (isFinished(positionMs, durationMs))
        remove(m_store, entry);
    else
        write(m_store, entry, positionMs);
}

bool PlaybackPreferences::isFinished(qint64 positionMs, qint64 durationMs) {
    // 95 % of the duration, halves rounded away from zero, in integers so that no binary fraction
    // moves the threshold by a millisecond.
    return durationMs > 0 && positionMs >= (durationMs * 95 + 50) / 100;
}

std::optional<double> PlaybackPreferences::desktopVolume() const {
    return m_settings.volume();
}

void PlaybackPreferences::setDesktopVolume(double volume) {
    m_settings.setVolume(volume);
}

bool PlaybackPreferences::autoPlayNext() const {
    return m_settings.autoPlayNext();
}

void PlaybackPreferences::setAutoPlayNext(bool on) {
    m_settings.setAutoPlayNext(on);
}

bool PlaybackPreferences::hardwareDecoding() const {
    return m_settings.hardwareDecoding();
}

void PlaybackPreferences::setHardwareDecoding(bool enabled) {
    m_settings.setHardwareDecoding(enabled);
}

bool PlaybackPreferences::hasRenderNode(const QString& directory) {
    // Device nodes are not regular files, so without QDir::System they would not be listed. A
    // missing directory gives an empty list and so false.
    return !QDir(directory).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
}

} // namespace quenna
