#pragma once
// The settings the user changes while the program runs, with a change signal each: whoever changes
// one (the settings page, the player controls, the theme switch) goes through here, so every other
// reader hears of it. Values are read from the store each time, never cached here.

#include <QObject>
#include <QString>
#include <optional>

namespace quenna {

class PreferenceStore;

class UserSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<double> volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(
        bool hardwareDecoding READ hardwareDecoding WRITE setHardwareDecoding NOTIFY hardwareDecodingChanged)
    Q_PROPERTY(bool autoPlayNext READ autoPlayNext WRITE setAutoPlayNext NOTIFY autoPlayNextChanged)
    Q_PROPERTY(std::optional<QString> themeMode READ themeMode NOTIFY themeModeChanged)

public:
    explicit UserSettings(PreferenceStore& store, QObject* parent = nullptr);

    // 0.0..1.0, or nothing when none is stored (NaN included).
    std::optional<double> volume() const;
    // Clamped to 0.0..1.0; NaN is not a level at all and is ignored.
    void setVolume(double volume);
    bool hardwareDecoding() const;
    void setHardwareDecoding(bool enabled);
    bool autoPlayNext() const;
    void setAutoPlayNext(bool on);
    // The stored theme mode text as written, or nothing.
    std::optional<QString> themeMode() const;
    void setThemeMode(const QString& mode);

Q_SIGNALS:
    void volumeChanged();
    void hardwareDecodingChanged();
    void autoPlayNextChanged();
    void themeModeChanged();

private:
    PreferenceStore& m_store;
};

} // namespace quenna
