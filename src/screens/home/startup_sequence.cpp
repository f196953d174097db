/*
 * Runs the home screen's start as one coroutine: endpoints are initialized and resolved, then ads,
 * the version check, categories and the index page follow, with the catalog kept in its loading
 * state. The version check can also run alone and fills the update, mismatch, download page and
 * configuration members behind the properties. Members are set first and then made visible through
 * announce(). A required update suspends the check, and with it the sequence, until
 * closeRequiredUpdate emits requiredUpdateClosed. The object may be destroyed while a coroutine
 * waits, so a QPointer is tested before members are used again.
 */
#include "screens/home/startup_sequence.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "platform/package_info.h"
#include "platform/url_opener.h"
#include "screens/home/catalog_page_loader.h"
#include "services/ad_service.h"
#include "services/download_link_service.h"
#include "services/endpoint_manager.h"
#include "services/runtime_config_service.h"
#include "services/version_service.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QUrl>

namespace quenna {

namespace {
Q_LOGGING_CATEGORY(lcStartup, "quenna.home", QtWarningMsg)

QString versionLabelText() {
    return QStringLiteral("Quenna ") + PackageInfo::version();
}
} // namespace

StartupSequence::StartupSequence(CatalogPageLoader& catalog, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_notifier(*this, {"apiMismatch", "mismatchClientApiVersion", "mismatchServerApiVersion",
                         "mismatchServerVersion", "attention", "serverChanged", "hasUpdate", "downloadPages",
                         "statusText", "settingsBusy", "versionLabel", "requiredUpdateOpen",
                         "requiredUpdateBody", "requiredUpdateAction", "requiredUpdateActionFilled"})
    , m_downloadPages(DownloadLinkService::resolve()) {
    // Called from the body because m_downloadPages and other members read by the listed properties
    // are declared after the notifier and are constructed only by now.
    m_notifier.start();
}

void StartupSequence::setServices(AppServices* services) {
    m_services = services;
}

void StartupSequence::announce() {
    // A handler of a property signal may destroy this object, so announced() is emitted only if it
    // still exists.
    QPointer<StartupSequence> self(this);
    m_notifier.announce();
    if (self)
        Q_EMIT announced();
}

QString StartupSequence::mismatchServerVersion() const {
    return m_apiMismatch ? m_apiMismatch->serverVersion().value_or(QString()) : QString();
}

QString StartupSequence::requiredUpdateText(const UpdateInfo& update) {
    QStringList lines{QStringLiteral("当前版本：") + update.currentVersion,
                      QStringLiteral("最新版本：") + update.latestVersion};
    // Without a message the body has two lines, the current and the latest version; a message adds
    // a third.
    if (!update.message.isEmpty())
        lines.append(update.message);
    return lines.join(u'\n');
}

QString StartupSequence::requiredUpdateBody() const {
    return m_requiredUpdate ? requiredUpdateText(*m_requiredUpdate) : QString();
}

QString StartupSequence::requiredUpdateActionText(const QStringList& downloadPages,
                                                  const UpdateInfo& update) {
    // Tests the same two places closeRequiredUpdate opens from, so the label agrees with what the
    // button does.
    if (!downloadPages.isEmpty() || !update.downloadUrl.isEmpty())
        return QStringLiteral("打开下载页");
    return QStringLiteral("知道了");
}

QString StartupSequence::requiredUpdateAction() const {
    return requiredUpdateActionText(m_downloadPages, m_requiredUpdate.value_or(UpdateInfo{}));
}

void StartupSequence::setSettingsStatus(bool busy, const QString& text) {
    m_settingsBusy = busy;
    // checkVersions writes the same text, so the later of the two calls decides what is shown.
    m_statusText = text;
    announce();
}

void StartupSequence::readConfiguration() {
    if (!m_services)
        return;
    m_runtimeConfig = RuntimeConfigService::load(m_services->preferences());
    m_versionLabel = versionLabelText();
    announce();
}

// ---- operations the view calls ----

void StartupSequence::bootstrap() {
    if (m_services)
        runDetached(startUp(), "starting the home screen");
}

void StartupSequence::closeRequiredUpdate() {
    if (!m_requiredUpdate)
        return;
    // Copied before the reset, since the download address is still needed once the dialog's state
    // is gone.
    const UpdateInfo update = *m_requiredUpdate;
    m_requiredUpdate.reset();
    announce();
    if (!m_downloadPages.isEmpty())
        openExternal(m_downloadPages.first());
    else if (!update.downloadUrl.isEmpty())
        openExternal(update.downloadUrl);
    // Emitted last: it resumes the checkVersions waiting for the dialog, and the rest of the
    // start-up follows from there.
    Q_EMIT requiredUpdateClosed();
}

void StartupSequence::openExternal(const QString& address) {
    if (!m_services)
        return;
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return;
    m_services->urlOpener().open(url);
}

// ---- the steps ----

QCoro::Task<void> StartupSequence::startUp() {
    // Needs the services to be set, which bootstrap checks before it calls this.
    QPointer<StartupSequence> self(this);
    m_apiMismatch.reset();
    m_catalog.beginLoading();
    if (!self)
        co_return;
    announce();
    AppServices* services = m_services;
    try {
        co_await services->endpoints().initialize();
        if (!self)
            co_return;
        co_await services->endpoints().resolve();
        if (!self)
            co_return;
        co_await services->ads().initialize();
        if (!self)
            co_return;
        co_await checkVersions();
        if (!self)
            co_return;
        m_catalog.selectPageAds(false);
        co_await m_catalog.reloadCategories();
        if (!self)
            co_return;
        co_await m_catalog.loadIndex(false);
        if (!self)
            co_return;
        Q_EMIT startedUp();
        if (!self)
            co_return;
    } catch (const ApiVersionMismatchException& mismatch) {
        if (!self)
            co_return;
        // A mismatch has its own properties, so it is kept apart from the catalog's error text,
        // which is cleared. The general handler below fills that text instead.
        m_apiMismatch = mismatch;
        m_catalog.clearError();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_catalog.setError(errorText(error));
    }
    if (!self)
        co_return;
    // Success and both failures meet here, so loading ends whichever way the steps went.
    m_catalog.followSource();
    announce();
    if (self)
        m_catalog.setLoading(false);
}

QCoro::Task<void> StartupSequence::checkVersions() {
    // Failures are handled inside, not passed on, so startUp goes on to the categories even when
    // the check fails. The update and server values are replaced only by a successful check.
    QPointer<StartupSequence> self(this);
    AppServices* services = m_services;
    bool mismatch = false;
    try {
        VersionService versions(services->api(), services->preferences(), PackageInfo::version(),
                                PackageInfo::buildNumber());
        const VersionCheckResult result = co_await versions.check();
        if (!self)
            co_return;
        m_runtimeConfig = RuntimeConfigService::load(services->preferences());
        m_versionLabel = versionLabelText();
        m_updateInfo = result.update;
        m_serverChanged = result.serverChanged;
        m_downloadPages = DownloadLinkService::resolve(result.support);
        m_statusText =
            (m_updateInfo || m_serverChanged) ? QStringLiteral("有新版可用") : QStringLiteral("服务正常");
        // An update that is not forced sets only m_updateInfo: it shows in the status text and in
        // attention, but opens no dialog.
        const bool required = m_updateInfo && m_updateInfo->force;
        if (required)
            m_requiredUpdate = m_updateInfo;
        announce();
        // The announcement above has opened the dialog. Waiting here keeps the caller from loading
        // categories and the index page until the user closes it.
        if (required)
            co_await qCoro(this, &StartupSequence::requiredUpdateClosed);
        co_return;
    } catch (const ApiVersionMismatchException& error) {
        if (!self)
            co_return;
        m_apiMismatch = error;
        mismatch = true;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCInfo(lcStartup) << "version check failed:" << error.what();
    }
    // After an ordinary failure the stored configuration is still read, so the client has settings
    // to work with. After a mismatch the configuration held so far stays.
    if (!mismatch)
        m_runtimeConfig = RuntimeConfigService::load(services->preferences());
    announce();
}

} // namespace quenna
