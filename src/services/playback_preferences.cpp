/*
 * Reads and writes playback settings and resume positions in the preference store, holding no copy
 * of its own. Out-of-range volumes are clamped in both directions, and unset switches get their
 * defaults on reading. setProgress relies on isFinished to decide between storing a position and
 * dropping it.
 */
#include "services/playback_preferences.h"

#include "platform/preference_store.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace quenna {

namespace {

// The same value as LocalLibraryService::kMinHistoryPosition but defined separately; change both
// together to keep progress and history in step.
constexpr std::chrono::seconds kMinimumPosition{30};

} // namespace

QString PlaybackPreferences::_progressKey(const QString& source, const QString& videoId, int episodeIndex) {
    // Episode 0 of video 7 in source a gives "streaming.progress.a.7.0". Positions already stored
    // are found only while this form stays the same.
    return QStringLiteral("streaming.progress.") + source + u'.' + videoId + u'.' +
           QString::number(episodeIndex);
}

std::optional<std::chrono::milliseconds>
PlaybackPreferences::progress(const QString& source, const QString& videoId, int episodeIndex) const {
    const auto stored = m_store.readInt(_progressKey(source, videoId, episodeIndex));
    if (!stored)
        return std::nullopt;
    return std::chrono::milliseconds(*stored);
}

void PlaybackPreferences::setProgress(const QString& source, const QString& videoId, int episodeIndex,
                                      std::chrono::microseconds position,
                                      std::chrono::microseconds duration) {
    // An early position leaves an existing entry as it is, so briefly reopening an episode does
    // not lose the old place.
    if (position < kMinimumPosition)
        return;
    const qint64 positionMs = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    const qint64 durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    const QString key = _progressKey(source, videoId, episodeIndex);
    if (isFinished(positionMs, durationMs))
        m_store.remove(key);
    else
        m_store.setInt(key, positionMs);
}

// A duration of 1310 ms has its threshold at 1244.5, rounded to 1245: (124450 + 50) / 100. A
// duration of zero or less counts as unknown and never as finished.
bool PlaybackPreferences::isFinished(qint64 positionMs, qint64 durationMs) {
    // 95 % of the duration, halves rounded away from zero, in integers so that no binary fraction
    // moves the threshold by a millisecond.
    return durationMs > 0 && positionMs >= (durationMs * 95 + 50) / 100;
}

std::optional<double> PlaybackPreferences::desktopVolume() const {
    const auto stored = m_store.readDouble(kVolumeKey);
    // Checked before clamping, because std::clamp lets NaN through.
    if (!stored || std::isnan(*stored))
        return std::nullopt;
    return std::clamp(*stored, 0.0, 1.0);
}

void PlaybackPreferences::setDesktopVolume(double volume) {
    // Not a volume at all; storing it would make every later video start at an undefined level.
    if (std::isnan(volume))
        return;
    m_store.setDouble(kVolumeKey, std::clamp(volume, 0.0, 1.0));
}

bool PlaybackPreferences::autoPlayNext() const {
    return m_store.readBool(kAutoPlayNextKey).value_or(false);
}

void PlaybackPreferences::setAutoPlayNext(bool on) {
    m_store.setBool(kAutoPlayNextKey, on);
}

bool PlaybackPreferences::hardwareDecoding() const {
    // The argument of value_or is evaluated even when a choice is stored, so each call lists the
    // device folder.
    return m_store.readBool(kHardwareDecodingKey).value_or(hasRenderNode());
}

void PlaybackPreferences::setHardwareDecoding(bool enabled) {
    m_store.setBool(kHardwareDecodingKey, enabled);
}

bool PlaybackPreferences::hasRenderNode(const QString& directory) {
    // QDir::System is needed because device nodes are not regular files. A folder that does not
    // exist gives an empty list and thus false.
    return !QDir(directory).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty();
}

} // namespace quenna
