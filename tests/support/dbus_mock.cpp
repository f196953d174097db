/*
 * Runs a mock service as a child process and drives it over the session bus. The constructor
 * returns only once the service's name is registered, so methods can be added and calls made right
 * after it. Setting up methods, emitting signals and reading back recorded calls all go through
 * one blocking call that turns an error reply into an exception. The destructor ends the process
 * and waits for the name to go.
 */
#include "support/dbus_mock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <stdexcept>

namespace testing_support {

namespace {
constexpr auto kMockInterface = "org.freedesktop.DBus.Mock";
}

DbusMock::DbusMock(QString name, QString path, QString interface)
    : m_name(std::move(name)), m_path(std::move(path)), m_interface(std::move(interface)) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw std::runtime_error("no session bus: run the test under dbus-run-session");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system's interpreter: python3-dbusmock is a Debian package.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"), m_name,
                     m_path, m_interface});
    // Starting the interpreter can take a while, so the limit is 30 seconds. The loop below asks
    // the bus about every 20 ms and leaves as soon as the name appears. If it throws, the
    // destructor of m_process still kills the child.
    const QDeadlineTimer deadline(30000);
    while (!bus.interface()->isServiceRegistered(m_name).value()) {
        // Waiting on the process also notices when it ended.
        if (deadline.hasExpired() || m_process.waitForFinished(20))
            throw std::runtime_error("dbusmock did not start for " + m_name.toStdString());
    }
}

DbusMock::~DbusMock() {
    // A polite request comes first and a kill after 5 seconds. The second wait collects a killed
    // process and returns at once if it had already ended.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
    // The name leaves the bus with the process; a later mock of the same name must not meet it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The wait is bounded so that a name that stays registered cannot hang the destructor.
    const QDeadlineTimer deadline(5000);
    while (bus.interface()->isServiceRegistered(m_name).value() && !deadline.hasExpired())
        QThread::msleep(20);
}

QDBusMessage DbusMock::mockCall(const QString& path, const QString& method,
                                const QVariantList& arguments) const {
    QDBusMessage call = QDBusMessage::createMethodCall(m_name, path.isEmpty() ? m_path : path,
                                                       QLatin1String(kMockInterface), method);
    call.setArguments(arguments);
    // This blocks without running the event loop, so queued work of the test itself does not
    // proceed until the reply is in.
    QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw std::runtime_error((method + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    return reply;
}

void DbusMock::addMethod(const QString& method, const QString& inSignature, const QString& outSignature,
                         const QString& code) {
    mockCall({}, QStringLiteral("AddMethod"), {QString(), method, inSignature, outSignature, code});
}

// The reply is an array of structures, each a time and an array of variants. QDBusArgument is read
// strictly in sequence, so every begin needs its matching end in the right place. Two calls with
// the arguments "a" and "b" give two lists of one value each.
QList<QVariantList> DbusMock::calls(const QString& method, const QString& path) const {
    const QDBusMessage reply = mockCall(path, QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> result;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        list.beginStructure();
        // The time is not returned, but it has to be read to reach the arguments behind it.
        list >> time;
        list.beginArray();
        while (!list.atEnd()) {
            QDBusVariant argument;
            list >> argument;
            // Unwrapping the variant lets a test compare with plain values.
            arguments << argument.variant();
        }
        list.endArray();
        list.endStructure();
        result << arguments;
    }
    list.endArray();
    return result;
}

void DbusMock::emitSignal(const QString& interface, const QString& name, const QString& signature,
                          const QVariantList& arguments) {
    // A QVariantList travels as "av", which is what the mock takes.
    mockCall({}, QStringLiteral("EmitSignal"), {interface, name, signature, arguments});
}

} // namespace testing_support
