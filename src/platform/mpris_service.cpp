/*
 * Puts the media controls object on the session bus and then obtains a bus name for it. The
 * constructor only builds the two adaptors; start() registers the object and asks for the plain
 * name, and a refusal leads to one more try under a name made unique by the process id. Each path
 * ends in settled(), and the destructor takes back what was gained.
 */
#include "platform/mpris_service.h"

#include "platform/mpris_player_adaptor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace quenna {

// The default threshold is warnings, so the informational message about a missing name appears
// only when this category is turned up.
Q_LOGGING_CATEGORY(lcMpris, "quenna.mpris", QtWarningMsg)

namespace {
// The player adaptor has its own constant for this path and sends PropertiesChanged from it; the
// two must stay equal.
constexpr auto kObjectPath = "/org/mpris/MediaPlayer2";
// RequestName: fail at once rather than queue behind the name's owner.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
} // namespace

MprisService::MprisService(MediaSession& session, QString applicationId, MprisRootAdaptor::Window window,
                           QObject* parent)
    : QObject(parent), m_applicationId(std::move(applicationId)) {
    // QtDBus finds adaptors among the children of the registered object, so both are parented to
    // this service, which also deletes them.
    new MprisRootAdaptor(this, m_applicationId, std::move(window));
    // Tracks are named under the application's own path, never under /org/mpris.
    const QString trackPrefix =
        u'/' + QString(m_applicationId).replace(u'.', u'/') + QStringLiteral("/track/");
    // An id of org.example.App gives the prefix /org/example/App/track/, and the third episode is
    // then /org/example/App/track/3.
    new MprisPlayerAdaptor(this, session, trackPrefix);
}

MprisService::~MprisService() {
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(kObjectPath));
    if (!m_busName.isEmpty())
        bus.unregisterService(m_busName);
}

// The object is registered before the name is requested, so that a client that sees the name
// appear finds the object there. When there is no bus, settled() is emitted before this returns,
// so listeners must be connected beforehand.
void MprisService::start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() ||
        !bus.registerObject(QLatin1String(kObjectPath), this, QDBusConnection::ExportAdaptors)) {
        Q_EMIT settled();
        return;
    }
    m_registered = true;
    requestName(QStringLiteral("org.mpris.MediaPlayer2.") + m_applicationId, false);
}

void MprisService::requestName(const QString& name, bool lastTry) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    call << name << kDoNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name, lastTry](QDBusPendingCallWatcher* done) {
                // The watcher is still emitting its own signal here, so it is deleted later, from
                // the event loop.
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (!reply.isError() && reply.value() == kPrimaryOwner) {
                    // Stored before settled() is emitted, because listeners read busName() in
                    // response.
                    m_busName = name;
                    Q_EMIT settled();
                    return;
                }
                if (lastTry) {
                    qCInfo(lcMpris) << "no media controls name:"
                                    << (reply.isError() ? reply.error().message() : name);
                    // The object stays registered although busName() is empty.
                    Q_EMIT settled();
                    return;
                }
                // Another copy holds the plain name: the interface's own convention for a second one.
                requestName(name + QStringLiteral(".instance") +
                                QString::number(QCoreApplication::applicationPid()),
                            true);
            });
}

} // namespace quenna
