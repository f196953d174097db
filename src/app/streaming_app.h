#pragma once
// The root view's state: the current theme mode, the theme it chooses, and the theme's persistence.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class PreferenceStore;

class StreamingApp : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)

public:
    enum class ThemeMode { System, Light, Dark };

    static inline const QString kThemeModeKey = QStringLiteral("streaming.theme.mode");
    static inline const QString kLegacyDarkKey = QStringLiteral("streaming.theme.dark");

    StreamingApp(PreferenceStore& store, ThemeMode initialMode, QObject* parent = nullptr);

    // The stored choice: the string key decides when it holds one of the three texts exactly,
    // otherwise the older boolean (absent: follow the system).
    static ThemeMode resolveThemeMode(const PreferenceStore& store);
    static QString themeModeName(ThemeMode mode);
    static std::optional<ThemeMode> themeModeFromName(const QString& name);

    QString title() const { return QStringLiteral("Quenna"); }
    ThemeMode themeMode() const { return m_mode; }
    QString themeModeText() const { return themeModeName(m_mode); }
    bool isDark() const;
    int themeAnimationMs() const { return 200; }

    // Shows the new mode at once, then stores it; a failed write keeps the mode for this run only.
    QCoro::Task<void> _setThemeMode(ThemeMode mode);
    // Dark goes to light; every other mode (system included) goes to dark.
    QCoro::Task<void> _toggleTheme();

    Q_INVOKABLE void setThemeMode(const QString& mode);
    Q_INVOKABLE void toggleTheme();
    // Whether the desktop currently prefers a dark appearance (what `system` follows).
    static bool systemPrefersDark();

    // Whether the window has shown its first frame. The screens begin their own work (the start-up
    // sequence: files, TLS, requests and the threads they use) only then, so that it does not
    // compete with the first frame for the processor. Without a host that holds it back (tests,
    // tools, a host with no window) it is presented from the start.
    bool isPresented() const { return m_presented; }
    void holdUntilPresented() { m_presented = false; }
    void markPresented();

Q_SIGNALS:
    void themeChanged();
    void presented();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PreferenceStore& m_store;
    ThemeMode m_mode;
    bool m_presented = true;
};

} // namespace quenna
