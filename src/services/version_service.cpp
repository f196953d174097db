/*
 * Makes two separate decisions: whether to offer or force a client update, and whether the server
 * version differs from the one accepted for this client build. check() fetches the configuration
 * and passes it to settle(), which also updates the stored build identity and accepted version
 * that the next check relies on.
 */
#include "services/version_service.h"

#include "services/stored_settings.h"
#include "services/streaming_api.h"
#include "services/version_compare.h"

namespace quenna {

VersionService::VersionService(StreamingApi& api, PreferenceStore& store, QString version,
                               QString buildNumber)
    : m_api(api), m_store(store), m_version(std::move(version)), m_buildNumber(std::move(buildNumber)) {}

QCoro::Task<VersionCheckResult> VersionService::check() {
    const Json config = co_await m_api.config();
    // serverVersion() is read after the await because the configuration reply itself may have just
    // set it.
    co_return settle(config, m_api.serverVersion());
}

VersionCheckResult VersionService::settle(const Json& config, const std::optional<QString>& serverVersion) {
    const QString identity = m_version + u'+' + m_buildNumber;
    const QString support = textOf(config, "support").trimmed();
    const QString latest = textOf(config, "latest_version").trimmed();
    const QString minimum = textOf(config, "min_version").trimmed();
    const Json* forceField = fieldOf(config, "force_update");
    // Only a JSON true counts, not the text "true". Otherwise a client below "min_version" is
    // forced, such as 1.2.0 against 1.3.0. An oversized number can raise FormatError here, before
    // settle() has stored anything.
    const bool force = (forceField && forceField->is_boolean() && forceField->get<bool>()) ||
                       (!minimum.isEmpty() && compareVersions(m_version, minimum) < 0);

    VersionCheckResult result;
    result.support = support;
    // Without "latest_version" there is no update, even a forced one. With force set, it is
    // offered even if it is not higher than the running version.
    if (!latest.isEmpty() && (force || compareVersions(m_version, latest) < 0))
        result.update = UpdateInfo{m_version, latest, textOf(config, "download_url").trimmed(),
                                   textOf(config, "update_message").trimmed(), force};

    const QString current = serverVersion.value_or(QString()).trimmed();
    const QString storedIdentity = read(m_store, settings::kInstalledIdentity).trimmed();
    const QString accepted = read(m_store, settings::kAcceptedServerVersion).trimmed();
    QString effective;
    if (!storedIdentity.isEmpty() && storedIdentity == identity) {
        if (!accepted.isEmpty()) {
            // Same build: the accepted version is kept and not advanced. With "5" accepted and "6"
            // current, each check reports a change.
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
            // The server's version is unknown, so the old accepted one stays in use.
            effective = accepted;
        }
    } else {
        // No identity stored yet. An older recorded version is preferred over the current one, so
        // a pending notice with previous "5" still shows as a change when the server is at "6".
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
    // These keys are read only in the branch above, so they must be removed after it. Once an
    // identity is stored, that branch is not taken again.
    remove(m_store, settings::kNoticePending);
    remove(m_store, settings::kNoticePrevious);
    remove(m_store, settings::kNoticeCurrent);

    // Both versions must be known. This is a text comparison, so "2.0" and "2.0.0" count as
    // different.
    result.serverChanged = !current.isEmpty() && !effective.isEmpty() && effective != current;
    result.acceptedServerVersion = effective.isEmpty() ? std::nullopt : std::optional<QString>(effective);
    result.serverVersion = current.isEmpty() ? std::nullopt : std::optional<QString>(current);
    return result;
}

} // namespace quenna
