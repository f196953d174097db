/*
 * Composes the fixed wording of each failure and hands it to the base class, which keeps it as
 * UTF-8; errorText() turns it back into a QString.
 */
#include "core/errors.h"

#include "core/api_version.h"

namespace quenna {

Error::Error(const QString& text) : std::runtime_error(text.toStdString()) {}

StateError::StateError(const QString& message)
    : Error(QStringLiteral("Bad state: ") + message), m_message(message) {}

// The number is filled in first, so a percent sign in the caller's text is not taken for a
// placeholder.
TimeoutError::TimeoutError(const QString& what, int timeoutMs)
    : Error(QStringLiteral("TimeoutException: no answer within the %1 ms timeout: %2")
                .arg(timeoutMs)
                .arg(what)) {}

// Joined with + and not arg(), so that an encoded address with %20 stays unchanged.
HttpError::HttpError(const QString& message, const QString& address, int status)
    : Error(QStringLiteral("HttpException: ") + message + QStringLiteral(", uri = ") + address)
    , m_status(status) {}

// An empty server version is stored as none, so callers need to test for one case only.
ApiVersionMismatchException::ApiVersionMismatchException(int serverApiVersion,
                                                         std::optional<QString> serverVersion)
    : Error(QStringLiteral("API 版本不兼容：当前客户端 API v%1，服务器 API v%2。请升级客户端。")
                .arg(kClientApiVersion)
                .arg(serverApiVersion))
    , m_serverApiVersion(serverApiVersion)
    , m_serverVersion(serverVersion && !serverVersion->isEmpty() ? std::move(serverVersion) : std::nullopt) {}

int ApiVersionMismatchException::clientApiVersion() const {
    return kClientApiVersion;
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace quenna
