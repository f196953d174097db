#pragma once
// A fake desktop service on the test's own session bus: python3-dbusmock, a real D-Bus peer
// that answers the methods a test gives it and records every call. Tests that use it run under
// dbus-run-session, so nothing reaches the desktop of whoever runs them.

#include <QDBusMessage>
#include <QList>
#include <QProcess>
#include <QString>
#include <QVariantList>

namespace testing_support {

class DbusMock {
public:
    // Starts the service name with one object at path offering interface, and waits until the
    // bus knows the name.
    DbusMock(QString name, QString path, QString interface);
    ~DbusMock();
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    // A method of the main interface; code is Python run with `args` and `self`
    // (the mock object, e.g. self.AddObject) and may set `ret`.
    void addMethod(const QString& method, const QString& inSignature, const QString& outSignature,
                   const QString& code);
    // The arguments of every call of method on the object at path (default: the main object), oldest first.
    QList<QVariantList> calls(const QString& method, const QString& path = {}) const;
    void emitSignal(const QString& interface, const QString& name, const QString& signature,
                    const QVariantList& arguments);

private:
    QDBusMessage mockCall(const QString& path, const QString& method, const QVariantList& arguments) const;

    QString m_name;
    QString m_path;
    QString m_interface;
    QProcess m_process;
};

} // namespace testing_support
