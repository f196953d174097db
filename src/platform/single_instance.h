#pragma once
// One program per profile. The first program started on a profile serves a local socket in the
// user's private temporary directory; a program started later on the same profile asks it to bring
// its window to the front and ends, instead of opening a second window over the same files. A
// local socket needs no session bus, so this works on any desktop.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <chrono>

namespace quenna {

class Paths;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);

    // The socket of a profile: named after its application-data directory.
    static QString socketPathFor(const Paths& paths);

    // Asks a program already serving the socket to show itself; true when one took the request.
    bool handOver(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Serves the socket (a stale one left by a program that died is replaced); false when it
    // cannot be served, in which case the program simply runs on alone.
    bool listen();

Q_SIGNALS:
    // Another program was started on this profile: the window should come to the front.
    void activationRequested();

private:
    QString m_path;
    QLocalServer m_server;
};

} // namespace quenna
