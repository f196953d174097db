#pragma once
// The answer of a version check: an offered or required update, and the server-version bookkeeping.

#include <QString>
#include <optional>

namespace quenna {

struct UpdateInfo {
    QString currentVersion;
    QString latestVersion;
    QString downloadUrl;
    QString message;
    bool force = false;

    bool operator==(const UpdateInfo&) const = default;
};

struct VersionCheckResult {
    std::optional<UpdateInfo> update;
    std::optional<QString> acceptedServerVersion;
    std::optional<QString> serverVersion;
    bool serverChanged = false;
    QString support;

    bool operator==(const VersionCheckResult&) const = default;
};

} // namespace quenna
