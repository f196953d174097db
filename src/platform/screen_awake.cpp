#include "platform/screen_awake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

namespace quenna {

Q_LOGGING_CATEGORY(lcScreenAwake, "quenna.screenawake", QtWarningMsg)

namespace {

constexpr auto kService = "org.freedesktop.ScreenSaver";
constexpr auto kPath = "/org/freedesktop/ScreenSaver";
constexpr auto kInterface = "org.freedesktop.ScreenSaver";

QDBusMessage screenSaverCall(const char* method) {
    return QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                          QLatin1String(kInterface), QLatin1String(method));
}

// The session bus, when there is one and it offers the screen saver service.
bool serviceAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QLatin1String(kService)).value();
}

} // namespace

ScreenAwake::ScreenAwake(QString reason, QObject* parent) : QObject(parent), m_reason(std::move(reason)) {}

ScreenAwake::~ScreenAwake() {
    release();
}

void ScreenAwake::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        inhibit();
    else
        release();
}

void ScreenAwake::inhibit() {
    if (!serviceAvailable())
        return;
    QDBusMessage call = screenSaverCall("Inhibit");
    call << QCoreApplication::applicationName() << m_reason;
    const quint64 request = ++m_request;
    // Asynchronous, so that a slow desktop never stalls the UI thread.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    qCInfo(lcScreenAwake) << "inhibit refused:" << reply.error().message();
                    return;
                }
                if (request != m_request || !m_active) {
                    // Released meanwhile: give the late cookie straight back.
                    QDBusMessage call = screenSaverCall("UnInhibit");
                    call << reply.value();
                    QDBusConnection::sessionBus().asyncCall(call);
                    return;
                }
                m_cookie = reply.value();
                Q_EMIT inhibitingChanged(true);
            });
}

void ScreenAwake::release() {
    ++m_request;
    if (!m_cookie)
        return;
    QDBusMessage call = screenSaverCall("UnInhibit");
    call << *m_cookie;
    m_cookie.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(call);
    Q_EMIT inhibitingChanged(false);
}

} // namespace quenna
