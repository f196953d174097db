/*
 * Turns one on/off flag into desktop inhibit calls over the session bus. setActive(true) takes a
 * new request number and calls the portal; an error reply passes the same number on to the screen
 * saver call. The grant is kept as a portal handle or a cookie, and release() uses whichever is
 * set to give it back. Replies arrive later through the event loop, so each is checked against the
 * current request number before it may change any state.
 */
#include "platform/screen_awake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace quenna {

Q_LOGGING_CATEGORY(lcScreenAwake, "quenna.screenawake", QtWarningMsg)

namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kPortalInterface = "org.freedesktop.portal.Inhibit";
constexpr auto kRequestInterface = "org.freedesktop.portal.Request";
// What the portal is asked to hold off: the session going idle (screen blanking, locking).
constexpr uint kInhibitIdle = 8;

constexpr auto kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr auto kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr auto kScreenSaverInterface = "org.freedesktop.ScreenSaver";

QDBusMessage screenSaverCall(const char* method) {
    return QDBusMessage::createMethodCall(QLatin1String(kScreenSaverService), QLatin1String(kScreenSaverPath),
                                          QLatin1String(kScreenSaverInterface), QLatin1String(method));
}

QDBusMessage closeRequest(const QDBusObjectPath& handle) {
    return QDBusMessage::createMethodCall(QLatin1String(kPortalService), handle.path(),
                                          QLatin1String(kRequestInterface), QStringLiteral("Close"));
}

// Sends without waiting for, or caring about, the answer.
void post(const QDBusMessage& call) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(call);
}

} // namespace

ScreenAwake::ScreenAwake(QString reason, QObject* parent) : QObject(parent), m_reason(std::move(reason)) {}

// Gives back an inhibit still held, so inhibitingChanged(false) can be emitted during destruction.
ScreenAwake::~ScreenAwake() {
    release();
}

ScreenAwake::Grant ScreenAwake::grant() const {
    if (m_portalHandle)
        return Grant::Portal;
    return m_cookie ? Grant::ScreenSaver : Grant::None;
}

// m_active records what was asked for, not what was granted. After a refusal it stays true, so
// asking again takes a setActive(false) first.
void ScreenAwake::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        release();
        return;
    }
    // Without a bus no reply will ever come, so settled() is emitted here, before setActive()
    // returns; listeners must be connected by then.
    if (!QDBusConnection::sessionBus().isConnected()) {
        Q_EMIT settled();
        return;
    }
    inhibitThroughPortal(++m_request);
}

void ScreenAwake::inhibitThroughPortal(quint64 request) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                       QLatin1String(kPortalInterface), QStringLiteral("Inhibit"));
    // No window identifier: the portal accepts an empty one, and an X11 one would tie the
    // inhibit to a window the desktop may not know.
    call << QString() << kInhibitIdle << QVariantMap{{QStringLiteral("reason"), m_reason}};
    // The watcher is a child of this object, so destroying the object drops the callback with it.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *done;
                if (reply.isError()) {
                    // No portal, or one without the interface: the older screen saver interface.
                    qCInfo(lcScreenAwake) << "portal inhibit refused:" << reply.error().message();
                    // The fallback keeps the same number, so one release() invalidates both
                    // stages. An outdated answer ends here without settled().
                    if (isCurrent(request))
                        inhibitThroughScreenSaver(request);
                    return;
                }
                if (!isCurrent(request)) {
                    // Released meanwhile: give the late inhibit straight back.
                    post(closeRequest(reply.value()));
                    return;
                }
                m_portalHandle = reply.value();
                Q_EMIT inhibitingChanged(true);
                Q_EMIT settled();
            });
}

// Second and last stage: the reply is a cookie, which must be passed back to UnInhibit to end the
// inhibit.
void ScreenAwake::inhibitThroughScreenSaver(quint64 request) {
    QDBusMessage call = screenSaverCall("Inhibit");
    call << QCoreApplication::applicationName() << m_reason;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    qCInfo(lcScreenAwake) << "screen saver inhibit refused:" << reply.error().message();
                    // No service is left to try: the request settles with grant() still None.
                    if (isCurrent(request))
                        Q_EMIT settled();
                    return;
                }
                // A cookie granted too late is returned at once and never stored, since release()
                // has already run and would not see it.
                if (!isCurrent(request)) {
                    QDBusMessage call = screenSaverCall("UnInhibit");
                    call << reply.value();
                    post(call);
                    return;
                }
                m_cookie = reply.value();
                Q_EMIT inhibitingChanged(true);
                Q_EMIT settled();
            });
}

void ScreenAwake::release() {
    // Counted up even when nothing is held, which makes a reply still under way outdated. On, off
    // and on again gives requests 1 and 3 with 2 taken here; a late answer to 1 then fails
    // isCurrent() although m_active is true again.
    ++m_request;
    if (!isInhibiting())
        return;
    if (m_portalHandle) {
        post(closeRequest(*m_portalHandle));
        m_portalHandle.reset();
    }
    if (m_cookie) {
        QDBusMessage call = screenSaverCall("UnInhibit");
        call << *m_cookie;
        post(call);
        m_cookie.reset();
    }
    // Emitted after both members are cleared, so a slot that asks isInhibiting() already gets
    // false.
    Q_EMIT inhibitingChanged(false);
}

} // namespace quenna
