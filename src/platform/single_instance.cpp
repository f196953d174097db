#include "platform/single_instance.h"

#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

namespace quenna {

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)) {
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Anything but the one request is ignored; the peer is the same user (0700 folder).
                if (peer->canReadLine() && peer->readLine(64) == kShowRequest)
                    Q_EMIT activationRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

QString SingleInstance::socketPathFor(const Paths& paths) {
    const QByteArray profile =
        QCryptographicHash::hash(QDir(paths.appDataDir()).absolutePath().toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return paths.privateTempDir() + QStringLiteral("/instance-") + QString::fromLatin1(profile);
}

bool SingleInstance::handOver(std::chrono::milliseconds timeout) {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    socket.write(kShowRequest);
    // Taken once the program on the other side has read the line and let go.
    return socket.waitForBytesWritten(int(timeout.count())) &&
           (socket.state() == QLocalSocket::UnconnectedState ||
            socket.waitForDisconnected(int(timeout.count())));
}

bool SingleInstance::listen() {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server.listen(m_path))
        return true;
    // Nobody answered handOver(): what is left at the path belongs to a program that is gone.
    QLocalServer::removeServer(m_path);
    return m_server.listen(m_path);
}

} // namespace quenna
