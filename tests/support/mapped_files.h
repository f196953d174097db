#pragma once
// Whether this process has a file mapped whose path contains the given text, read from
// /proc/self/maps: how tests tell that a library or plugin was loaded.

#include <QByteArray>
#include <QFile>

namespace testing_support {

inline bool isMapped(const QByteArray& pathPart) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(pathPart);
}

} // namespace testing_support
