#pragma once
// Whether the desktop asks for dark windows: the desktop portal's appearance setting
// ("color-scheme": 1 dark, 2 light), read once and followed as it changes. Without a portal, or
// while it states no preference, the application palette's colours are the guess, followed as
// the palette changes.

#include <QObject>
#include <optional>

class QDBusVariant;

namespace quenna {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Preference : uint { None = 0, Dark = 1, Light = 2 };

    explicit SystemColorScheme(QObject* parent = nullptr);

    // Asks the portal (asynchronously) and subscribes to its changes; until it answers, and
    // where it never does, prefersDark() is the palette's guess.
    void start();
    // The portal's answer, once it gave one.
    std::optional<Preference> portalPreference() const { return m_preference; }
    bool prefersDark() const;

    // Reads the portal's value, whether it comes wrapped once (SettingChanged) or twice (Read).
    static std::optional<Preference> preferenceFrom(const QVariant& value);
    // The guess from the application palette: light text on a darker window.
    static bool paletteIsDark();

Q_SIGNALS:
    void prefersDarkChanged();
    // The portal's first answer (or its absence) is known.
    void settled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setPreference(std::optional<Preference> preference);
    // Announces a change of prefersDark() since it was last announced.
    void update();

    std::optional<Preference> m_preference;
    bool m_dark = false;
};

} // namespace quenna
