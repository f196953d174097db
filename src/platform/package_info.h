#pragma once
// What this build is and where it runs: version, build number, operating system.

#include <QString>

namespace quenna {

class PackageInfo {
public:
    static QString version();
    static QString buildNumber();
    // "linux" here, "macos" on macOS.
    static QString osName();
    static QString osVersion();
};

} // namespace quenna
