#pragma once
// Decides whether the client should be updated: the server's explicit version fields, and the
// server version recorded when this client build first ran.

#include "core/json_text.h"
#include "models/version_check_result.h"

#include <QCoroTask>
#include <QString>

namespace quenna {

class PreferenceStore;
class StreamingApi;

class VersionService {
public:
    // version and buildNumber are the running client's (PackageInfo in the application).
    VersionService(StreamingApi& api, PreferenceStore& store, QString version, QString buildNumber);

    QCoro::Task<VersionCheckResult> check();

    // The bookkeeping once the runtime configuration and the server's version are known: decides,
    // stores what later checks compare against, and returns the result. check() ends with it.
    VersionCheckResult settle(const Json& config, const std::optional<QString>& serverVersion);

private:
    StreamingApi& m_api;
    PreferenceStore& m_store;
    QString m_version;
    QString m_buildNumber;
};

} // namespace quenna
