#pragma once
// Stored playback state: where each episode was left, the desktop volume every new video starts
// at, and whether a series moves on to its next episode by itself. Everything lives in the
// preference store; the settings the user changes go through UserSettings, so that every reader
// hears of a change.

#include <QString>
#include <chrono>
#include <optional>

namespace quenna {

class PreferenceStore;
class UserSettings;

class PlaybackPreferences {
public:
    PlaybackPreferences(PreferenceStore& store, UserSettings& settings)
        : m_store(store), m_settings(settings) {}

    UserSettings& settings() const { return m_settings; }

    // The stored resume position, or nothing when none is stored.
    std::optional<std::chrono::milliseconds> progress(const QString& source, const QString& videoId,
                                                      int episodeIndex) const;
    // Stores the position (whole milliseconds), ignores positions under 30 seconds, and clears the
    // entry once 95 % of a known duration has been watched.
    void setProgress(const QString& source, const QString& videoId, int episodeIndex,
                     std::chrono::microseconds position, std::chrono::microseconds duration);
    // 0.0..1.0; the engine's scale is 0..100.
    std::optional<double> desktopVolume() const;
    void setDesktopVolume(double volume);
    // Off unless chosen: an episode's end stops the playback there.
    bool autoPlayNext() const;
    void setAutoPlayNext(bool on);

    // Whether the engine may decode on the graphics card. Unset: where the machine has a render
    // node (a graphics device a program may use), that is where decoding there can work at all.
    bool hardwareDecoding() const;
    void setHardwareDecoding(bool enabled);
    // Whether directory (the kernel's device folder) holds a render node.
    static bool hasRenderNode(const QString& directory = QStringLiteral("/dev/dri"));
    // Whether an episode counts as watched: 95 % of a known duration reached. The resume position
    // is dropped then, and the history says "已看完".
    static bool isFinished(qint64 positionMs, qint64 durationMs);

private:
    PreferenceStore& m_store;
    UserSettings& m_settings;
};

} // namespace quenna
