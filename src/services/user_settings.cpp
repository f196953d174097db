/*
 * Reads and writes the user's settings through the preference store. Each setter reads the old
 * value, writes the new one, then emits its signal only if the two differ, so repeating a value
 * still writes but stays silent. The store is held by reference and must outlive this object.
 */
#include "services/user_settings.h"

#include "services/stored_settings.h"

#include <algorithm>
#include <cmath>

namespace quenna {

UserSettings::UserSettings(PreferenceStore& store, QObject* parent) : QObject(parent), m_store(store) {}

std::optional<double> UserSettings::volume() const {
    const auto stored = read(m_store, settings::kVolume);
    if (!stored || std::isnan(*stored))
        return std::nullopt;
    return std::clamp(*stored, 0.0, 1.0);
}

void UserSettings::setVolume(double volume) {
    // Not a level at all; storing it would make every later video start at an undefined one.
    if (std::isnan(volume))
        return;
    // Both sides of the comparison come from volume(), so they are clamped alike: with 1.0 stored,
    // setting 1.7 writes 1.0 again and emits nothing.
    const auto before = this->volume();
    write(m_store, settings::kVolume, std::clamp(volume, 0.0, 1.0));
    if (this->volume() != before)
        Q_EMIT volumeChanged();
}

bool UserSettings::hardwareDecoding() const {
    return read(m_store, settings::kHardwareDecoding);
}

void UserSettings::setHardwareDecoding(bool enabled) {
    const bool before = hardwareDecoding();
    write(m_store, settings::kHardwareDecoding, enabled);
    if (enabled != before)
        Q_EMIT hardwareDecodingChanged();
}

bool UserSettings::autoPlayNext() const {
    return read(m_store, settings::kAutoPlayNext);
}

void UserSettings::setAutoPlayNext(bool on) {
    const bool before = autoPlayNext();
    write(m_store, settings::kAutoPlayNext, on);
    if (on != before)
        Q_EMIT autoPlayNextChanged();
}

std::optional<QString> UserSettings::themeMode() const {
    return read(m_store, settings::kThemeMode);
}

void UserSettings::setThemeMode(const QString& mode) {
    const auto before = themeMode();
    write(m_store, settings::kThemeMode, mode);
    // With no mode stored, before is empty and differs from any text, so the first write signals
    // even for an empty mode.
    if (before != mode)
        Q_EMIT themeModeChanged();
}

} // namespace quenna
