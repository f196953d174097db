/*
 * Turns the build's version macros into strings and picks the system name at compile time; only
 * the system version is asked of Qt at run time.
 */
#include "platform/package_info.h"

#include "build_settings.h"

#include <QSysInfo>

namespace quenna {

QString PackageInfo::version() {
    return QStringLiteral(QUENNA_VERSION_TEXT);
}

QString PackageInfo::buildNumber() {
    return QStringLiteral(QUENNA_BUILD_NUMBER_TEXT);
}

QString PackageInfo::osName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#elif defined(Q_OS_WIN)
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString PackageInfo::osVersion() {
    return QSysInfo::prettyProductName() + u' ' + QSysInfo::kernelVersion();
}

} // namespace quenna
