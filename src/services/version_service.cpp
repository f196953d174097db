#include "services/version_service.h"

#include "core/errors.h"
#include "services/stored_settings.h"
#include "services/streaming_api.h"

#include <QRegularExpression>
#include <array>

namespace quenna {

namespace {

std::array<qint64, 3> versionNumbers(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[^0-9]+"));
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    std::array<qint64, 3> numbers{0, 0, 0};
    for (int i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        numbers[i] = pieces[i].toLongLong(&ok);
        if (!ok)
            throw FormatError(QStringLiteral("Version number too large: %1").arg(text));
    }
    return numbers;
}

} // namespace

VersionService::VersionService(StreamingApi& api, PreferenceStore& store, QString version,
                               QString buildNumber)
    : m_api(api), m_store(store), m_version(std::move(version)), m_buildNumber(std::move(buildNumber)) {}

int VersionService::_compare(const QString& a, const QString& b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    for (int i = 0; i < 3; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

QCoro::Task<VersionCheckResult> VersionService::check() {
    const Json config = co_await m_api.config();
    co_return _settle(config, m_api.serverVersion());
}

VersionCheckResult VersionService::_settle(const Json& config, const std::optional<QString>& serverVersion) {
    const QString identity = m_version + u'+' + m_buildNumber;
    const QString support = textOf(config, "support").trimmed();
    const QString latest = textOf(config, "latest_version").trimmed();
    const QString minimum = textOf(config, "min_version").trimmed();
    const Json* forceField = fieldOf(config, "force_update");
    const bool force = (forceField && forceField->is_boolean() && forceField->get<bool>()) ||
                       (!minimum.isEmpty() && _compare(m_version, minimum) < 0);

    VersionCheckResult result;
    result.support = support;
    if (!latest.isEmpty() && (force || _compare(m_version, latest) < 0))
        result.update = UpdateInfo{m_version, latest, textOf(config, "download_url").trimmed(),
                                   textOf(config, "update_message").trimmed(), force};

    const QString current = serverVersion.value_or(QString()).trimmed();
    const QString storedIdentity = read(m_store, settings::kInstalledIdentity).trimmed();
    const QString accepted = read(m_store, settings::kAcceptedServerVersion).trimmed();
    QString effective;
    if (!storedIdentity.isEmpty() && storedIdentity == identity) {
        if (!accepted.isEmpty()) {
            effective = accepted;
        } else if (!current.isEmpty()) {
            write(m_store, settings::kAcceptedServerVersion, current);
            effective = current;
        }
    } else if (!storedIdentity.isEmpty()) {
        // A new client build takes over the server's current version.
        write(m_store, settings::kInstalledIdentity, identity);
        if (!current.isEmpty()) {
            write(m_store, settings::kAcceptedServerVersion, current);
            effective = current;
        } else {
            effective = accepted;
        }
    } else {
        const QString previous = read(m_store, settings::kNoticePrevious).trimmed();
        const QString legacy = read(m_store, settings::kLegacyServerVersion).trimmed();
        if (read(m_store, settings::kNoticePending) && !previous.isEmpty())
            effective = previous;
        else if (!legacy.isEmpty())
            effective = legacy;
        else if (!current.isEmpty())
            effective = current;
        else
            effective = accepted;
        write(m_store, settings::kInstalledIdentity, identity);
        if (!effective.isEmpty())
            write(m_store, settings::kAcceptedServerVersion, effective);
    }
    remove(m_store, settings::kNoticePending);
    remove(m_store, settings::kNoticePrevious);
    remove(m_store, settings::kNoticeCurrent);

    result.serverChanged = !current.isEmpty() && !effective.isEmpty() && effective != current;
    result.acceptedServerVersion = effective.isEmpty() ? std::nullopt : std::optional<QString>(effective);
    result.serverVersion = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
    return result;
}

} // namespace quenna
