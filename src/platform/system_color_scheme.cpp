/*
 * Decides whether the desktop wants dark colours, from the portal's setting when it states a
 * preference and otherwise from the application palette. start() subscribes to changes and reads
 * the current value; both paths go through preferenceFrom() and setPreference(). Palette changes
 * arrive through an event filter on the application. All of them end in update(), which emits only
 * when the resulting answer differs from the last one.
 */
#include "platform/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>

namespace quenna {

Q_LOGGING_CATEGORY(lcColorScheme, "quenna.colorscheme", QtWarningMsg)

namespace {
constexpr auto kService = "org.freedesktop.portal.Desktop";
constexpr auto kPath = "/org/freedesktop/portal/desktop";
constexpr auto kInterface = "org.freedesktop.portal.Settings";
constexpr auto kGroup = "org.freedesktop.appearance";
constexpr auto kKey = "color-scheme";
} // namespace

// The palette gives a usable answer from construction on, before start() or without a bus.
SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent), m_dark(paletteIsDark()) {
    if (qApp)
        qApp->installEventFilter(this);
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    // The event is only observed; passing it on lets the application handle it as usual.
    return QObject::eventFilter(watched, event);
}

void SystemColorScheme::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Q_EMIT settled();
        return;
    }
    // Subscribed before the read is sent, so a change made between the two is not missed.
    bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Read"));
    call << QLatin1String(kGroup) << QLatin1String(kKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *done;
        // An error leaves m_preference as it was; settled() follows either way.
        if (reply.isError())
            qCInfo(lcColorScheme) << "no colour scheme from the portal:" << reply.error().message();
        else
            setPreference(preferenceFrom(reply.value().variant()));
        Q_EMIT settled();
    });
}

bool SystemColorScheme::prefersDark() const {
    if (m_preference == Preference::Dark)
        return true;
    if (m_preference == Preference::Light)
        return false;
    return paletteIsDark();
}

// Yields no preference for a value that is not a number or lies above Light, the highest one
// accepted, so the cast below never sees a larger number.
std::optional<SystemColorScheme::Preference> SystemColorScheme::preferenceFrom(const QVariant& value) {
    QVariant inner = value;
    // Read answers a variant holding the variant; unwrap as often as needed.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    if (!ok || number > static_cast<uint>(Preference::Light))
        return std::nullopt;
    return static_cast<Preference>(number);
}

bool SystemColorScheme::paletteIsDark() {
    if (!qGuiApp)
        return false;
    const QPalette palette = QGuiApplication::palette();
    // Dark means the background is darker than its text: lightness 40 under text of 230 is dark,
    // while equal values count as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void SystemColorScheme::onSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
    // The signal reports every setting of the portal, so other groups and keys are filtered out
    // here.
    if (group == QLatin1String(kGroup) && key == QLatin1String(kKey))
        setPreference(preferenceFrom(value.variant()));
}

void SystemColorScheme::setPreference(std::optional<Preference> preference) {
    // An empty value replaces an earlier preference too, which hands the decision back to the
    // palette.
    m_preference = preference;
    update();
}

// Compares answers, not sources: when the palette is already dark and the portal then states Dark,
// nothing is emitted.
void SystemColorScheme::update() {
    const bool dark = prefersDark();
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT prefersDarkChanged();
}

} // namespace quenna
