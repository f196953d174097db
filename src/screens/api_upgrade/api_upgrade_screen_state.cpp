/*
 * Holds the client and server version numbers set from QML, builds the two text lines shown from
 * them, and lets the user open a page or move to another streaming source. The version setters
 * write a field and leave it to the shared notifier to signal the properties that changed. Once
 * the QML properties are set, componentComplete() reads the release page and support address from
 * the stored configuration. A source switch runs as a detached coroutine that finishes with
 * sourceSwitched.
 */
#include "screens/api_upgrade/api_upgrade_screen_state.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "platform/url_opener.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/runtime_config_service.h"

#include <QLoggingCategory>
#include <QUrl>

namespace quenna {

namespace {
Q_LOGGING_CATEGORY(lcUpgrade, "quenna.upgrade", QtWarningMsg)
}

ApiUpgradeScreenState::ApiUpgradeScreenState(QObject* parent)
    : QObject(parent)
    , m_notifier(*this, {"clientApiVersion", "serverApiVersion", "serverVersion", "versionLine",
                         "serverVersionLine"}) {
    m_notifier.start();
}

void ApiUpgradeScreenState::setClientApiVersion(int version) {
    m_clientApiVersion = version;
    // versionLine is built from this number too, so one announce covers both properties.
    m_notifier.announce();
}

void ApiUpgradeScreenState::setServerApiVersion(int version) {
    m_serverApiVersion = version;
    m_notifier.announce();
}

void ApiUpgradeScreenState::setServerVersion(const QString& version) {
    m_serverVersion = version;
    m_notifier.announce();
}

AppServices* ApiUpgradeScreenState::services() const {
    return m_services;
}

void ApiUpgradeScreenState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

QString ApiUpgradeScreenState::versionLine() const {
    return QStringLiteral("当前客户端使用 API v%1，服务器使用 API v%2。")
        .arg(m_clientApiVersion)
        .arg(m_serverApiVersion);
}

QString ApiUpgradeScreenState::serverVersionLine() const {
    return m_serverVersion.isEmpty() ? QString() : QStringLiteral("服务器版本：") + m_serverVersion;
}

void ApiUpgradeScreenState::componentComplete() {
    if (!m_services)
        return;
    // The stored configuration is local; it is read at once.
    const RuntimeClientConfig config = RuntimeConfigService::load(m_services->preferences());
    // value(0) gives an empty string when there are no pages.
    m_releasePage = config.pages.value(0);
    m_support = config.support;
    Q_EMIT configChanged();
}

void ApiUpgradeScreenState::open(const QString& address) {
    if (!m_services)
        return;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // QUrl keeps the scheme in lower case, so an address typed with HTTPS passes too; one without
    // a scheme is dropped.
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
        m_services->urlOpener().open(url);
}

void ApiUpgradeScreenState::switchSource(int index) {
    runDetached(selectSourceAt(index), "switching the source");
}

QCoro::Task<void> ApiUpgradeScreenState::selectSourceAt(int index) {
    if (!m_services)
        co_return;
    // This local list lives in the coroutine frame, so the id passed to selectSource() stays valid
    // while that call is suspended.
    const QList<StreamingSource> sources = m_services->endpoints().sources();
    if (index < 0 || index >= sources.size())
        co_return;
    // The screen can be deleted while the calls are pending, so after them only locals are used:
    // services for the second call, self for the signal.
    QPointer<ApiUpgradeScreenState> self(this);
    AppServices* services = m_services;
    try {
        co_await services->endpoints().selectSource(sources[index].id);
        co_await services->ads().sourceChanged();
    } catch (const std::exception& error) {
        // The check that follows says what is wrong with the source; nothing is lost here.
        qCInfo(lcUpgrade) << "selecting a source failed:" << error.what();
    }
    // Reached after a failure as well; only missing services or an index outside the list end the
    // switch without the signal.
    if (self)
        Q_EMIT self->sourceSwitched();
}

} // namespace quenna
