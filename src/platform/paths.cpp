/*
 * Works out where the client's files live. The constructors only settle two paths and touch no
 * disk; the temporary directory is created and checked when it is asked for, on each call.
 */
#include "platform/paths.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quenna {

namespace {

QString defaultTempDir() {
    // The user id keeps users of one shared temp folder apart: uid 1000 gets "quenna-1000".
    return QDir::tempPath() + QStringLiteral("/quenna-") + QString::number(::getuid());
}

} // namespace

Paths::Paths()
    : m_appData(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                QStringLiteral("/quenna"))
    , m_temp(defaultTempDir()) {}

Paths::Paths(const QString& profileDir)
    : m_appData(QDir(profileDir).absoluteFilePath(QStringLiteral("data")))
    , m_temp(QDir(profileDir).absoluteFilePath(QStringLiteral("tmp"))) {}

Paths::Paths(QString appDataDir, QString tempDir)
    : m_appData(std::move(appDataDir)), m_temp(std::move(tempDir)) {}

QString Paths::preferencesFile() const {
    return m_appData + QStringLiteral("/preferences.sqlite3");
}

QString Paths::privateTempDir() const {
    const QByteArray path = QFile::encodeName(m_temp);
    // Only the parents are made here; mkdir makes the last level, so that it has mode 0700 from
    // the start.
    QDir().mkpath(QFileInfo(m_temp).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw StorageError(QStringLiteral("Cannot create temporary directory %1: %2")
                               .arg(m_temp, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat info {};
    // lstat looks at a link itself, so a link fails the directory test below. Any group or other
    // bit fails too: 0750 & 0077 is 0050.
    if (::lstat(path.constData(), &info) != 0)
        throw StorageError(QStringLiteral("Cannot inspect temporary directory %1: %2")
                               .arg(m_temp, QString::fromLocal8Bit(std::strerror(errno))));
    // Someone else's directory, or a link planted in a shared temp folder, must never receive our files.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
        throw StorageError(QStringLiteral("Temporary directory %1 is not private to this user").arg(m_temp));
    return m_temp;
}

} // namespace quenna
