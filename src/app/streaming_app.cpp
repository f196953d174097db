/*
 * Keeps the current theme mode in step with the stored one and turns storage, link and first-frame
 * events into signals for the window. A choice made here changes the mode first and is then
 * written through the settings and flushed. A change made elsewhere comes back through the
 * settings' signal and is read again from the store. Both paths meet in setMode, which emits only
 * on a real change.
 */
#include "app/streaming_app.h"

#include "core/detached_task.h"
#include "core/errors.h"
#include "platform/preference_store.h"
#include "services/stored_settings.h"
#include "services/user_settings.h"

#include <QLoggingCategory>

namespace quenna {

Q_LOGGING_CATEGORY(lcApp, "quenna.app", QtWarningMsg)

StreamingApp::StreamingApp(PreferenceStore& store, UserSettings& settings, ThemeMode initialMode,
                           QObject* parent)
    : QObject(parent), m_store(store), m_settings(settings), m_mode(initialMode) {
    // Only System mode depends on the desktop's scheme; under Light or Dark the signal would
    // announce a change that isDark() does not show.
    connect(&m_systemScheme, &SystemColorScheme::prefersDarkChanged, this, [this] {
        if (m_mode == ThemeMode::System)
            Q_EMIT themeChanged();
    });
    // Resolves from the store again, so the fallback to the older boolean applies here as well.
    connect(&m_settings, &UserSettings::themeModeChanged, this,
            [this] { setMode(resolveThemeMode(m_store)); });
}

// The equality check keeps a mode that is already showing from being announced a second time.
void StreamingApp::setMode(ThemeMode mode) {
    if (m_mode == mode)
        return;
    m_mode = mode;
    Q_EMIT themeChanged();
}

QString StreamingApp::readOnlyNotice() const {
    return m_store.isReadOnly() ? kReadOnlyNotice : QString();
}

// Matches on lower-cased text, so "database or disk is full" gives the disk notice and "attempt to
// write a readonly database" the read-only one; anything else gets the general notice.
QString StreamingApp::storageNoticeFor(const QString& failure) {
    const QString reason = failure.toLower();
    if (reason.contains(u"disk is full"))
        return kDiskFullNotice;
    if (reason.contains(u"readonly") || reason.contains(u"read-only"))
        return kReadOnlyNotice;
    return kWriteFailedNotice;
}

void StreamingApp::reportStorageFailure(const QString& failure) {
    Q_EMIT storageFailed(storageNoticeFor(failure));
}

QString StreamingApp::linkNoticeFor(const QUrl& url) {
    return QStringLiteral("无法打开浏览器，请手动访问：") + url.toString(QUrl::FullyEncoded);
}

void StreamingApp::reportLinkFailure(const QUrl& url) {
    Q_EMIT linkFailed(linkNoticeFor(url));
}

// Emits at most once per hold. The flag starts true, so without holdUntilPresented() the signal
// never comes and a listener must check isPresented() first.
void StreamingApp::markPresented() {
    if (m_presented)
        return;
    m_presented = true;
    Q_EMIT presented();
}

QString StreamingApp::themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    }
    return {};
}

// Compares against themeModeName, so both directions share one spelling; case matters, and "Dark"
// yields nothing.
std::optional<StreamingApp::ThemeMode> StreamingApp::themeModeFromName(const QString& name) {
    for (ThemeMode mode : {ThemeMode::System, ThemeMode::Light, ThemeMode::Dark})
        if (themeModeName(mode) == name)
            return mode;
    return std::nullopt;
}

// With "light" stored and the older boolean true the result is Light; with "blue" and true the
// text is not recognised and the result is Dark.
StreamingApp::ThemeMode StreamingApp::resolveThemeMode(const PreferenceStore& store) {
    const std::optional<QString> text = read(store, settings::kThemeMode);
    const std::optional<bool> legacyDark = read(store, settings::kLegacyDark);
    if (text)
        if (auto mode = themeModeFromName(*text))
            return *mode;
    if (!legacyDark)
        return ThemeMode::System;
    return *legacyDark ? ThemeMode::Dark : ThemeMode::Light;
}

bool StreamingApp::isDark() const {
    switch (m_mode) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        return m_systemScheme.prefersDark();
    }
    return false;
}

QCoro::Task<void> StreamingApp::applyThemeMode(ThemeMode mode) {
    setMode(mode);
    // The window shows the mode at once; the task ends once the choice is durable. Nothing of the
    // app is touched after the wait, so the app may be gone by then.
    try {
        // A failure from here or from the flush is only logged, leaving the new mode showing.
        m_settings.setThemeMode(themeModeName(mode));
        co_await m_store.flush();
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "theme choice not stored:" << error.what();
    }
}

// From System on a dark desktop this picks Dark, so the look stays the same until the next toggle.
QCoro::Task<void> StreamingApp::switchTheme() {
    co_await applyThemeMode(m_mode == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark);
}

// Text that names no mode is ignored, leaving both the mode and the store as they were.
void StreamingApp::setThemeMode(const QString& mode) {
    if (auto parsed = themeModeFromName(mode))
        runDetached(applyThemeMode(*parsed), "storing the theme");
}

void StreamingApp::toggleTheme() {
    runDetached(switchTheme(), "storing the theme");
}

} // namespace quenna
