#pragma once
// The root view's state: the current theme mode, the theme it chooses, and the theme's persistence;
// and what the window tells the user when local storage fails.

#include "platform/system_color_scheme.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class PreferenceStore;
class UserSettings;

class StreamingApp : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs CONSTANT)
    Q_PROPERTY(QString readOnlyNotice READ readOnlyNotice CONSTANT)

public:
    enum class ThemeMode { System, Light, Dark };

    static inline const QString kReadOnlyNotice =
        QStringLiteral("数据目录不可写入，收藏、观看历史和设置的更改将无法保存");
    static inline const QString kDiskFullNotice = QStringLiteral("磁盘空间不足，刚才的更改没有保存");
    static inline const QString kWriteFailedNotice = QStringLiteral("本地数据写入失败，刚才的更改没有保存");

    // Follows the stored theme mode through settings, whoever changes it.
    StreamingApp(PreferenceStore& store, UserSettings& settings, ThemeMode initialMode,
                 QObject* parent = nullptr);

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
    // Shown once the window is up when the store could only be opened for reading; else empty.
    QString readOnlyNotice() const;

    // The notice for a failure text of the preference store (SQLite's reason at its end).
    static QString storageNoticeFor(const QString& failure);
    // Emits storageFailed with the notice for the failure: one place for every change that was lost.
    void reportStorageFailure(const QString& failure);
    // The notice for an address the desktop could not open: the address itself, to open by hand.
    static QString linkNoticeFor(const QUrl& url);
    // Emits linkFailed with that notice.
    void reportLinkFailure(const QUrl& url);

    // Shows the new mode at once, then stores it; a failed write keeps the mode for this run only.
    QCoro::Task<void> applyThemeMode(ThemeMode mode);
    // toggleTheme as a task: dark goes to light; every other mode (system included) goes to dark.
    QCoro::Task<void> switchTheme();

    Q_INVOKABLE void setThemeMode(const QString& mode);
    Q_INVOKABLE void toggleTheme();
    // What `system` follows. The program starts it once the window is up.
    SystemColorScheme& systemColorScheme() { return m_systemScheme; }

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
    // A change could not be stored; notice is what the window shows.
    void storageFailed(const QString& notice);
    // An address could not be handed to the desktop; notice is what the window shows.
    void linkFailed(const QString& notice);

private:
    void setMode(ThemeMode mode);

    PreferenceStore& m_store;
    UserSettings& m_settings;
    ThemeMode m_mode;
    SystemColorScheme m_systemScheme;
    bool m_presented = true;
};

} // namespace quenna
