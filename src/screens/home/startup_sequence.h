#pragma once
// The home screen's start-up sequence and what it learns on the way: the directories and nodes,
// the ad store, the version check (an update, a required update with its dialog, another API
// version on the server, the download pages, the stored runtime configuration), then the first
// catalog page. Also the service status line that the settings destination's work drives.

#include "core/errors.h"
#include "core/property_notifier.h"
#include "models/runtime_client_config.h"
#include "models/version_check_result.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AppServices;
class CatalogPageLoader;

class StartupSequence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The start-up sequence belongs to the home screen's state")
    Q_PROPERTY(bool apiMismatch READ apiMismatch NOTIFY apiMismatchChanged)
    Q_PROPERTY(
        int mismatchClientApiVersion READ mismatchClientApiVersion NOTIFY mismatchClientApiVersionChanged)
    Q_PROPERTY(
        int mismatchServerApiVersion READ mismatchServerApiVersion NOTIFY mismatchServerApiVersionChanged)
    Q_PROPERTY(QString mismatchServerVersion READ mismatchServerVersion NOTIFY mismatchServerVersionChanged)
    Q_PROPERTY(bool attention READ attention NOTIFY attentionChanged)
    Q_PROPERTY(bool serverChanged READ serverChanged NOTIFY serverChangedChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY hasUpdateChanged)
    Q_PROPERTY(QStringList downloadPages READ downloadPages NOTIFY downloadPagesChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool settingsBusy READ settingsBusy NOTIFY settingsBusyChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionLabelChanged)
    Q_PROPERTY(bool requiredUpdateOpen READ requiredUpdateOpen NOTIFY requiredUpdateOpenChanged)
    Q_PROPERTY(QString requiredUpdateBody READ requiredUpdateBody NOTIFY requiredUpdateBodyChanged)
    Q_PROPERTY(QString requiredUpdateAction READ requiredUpdateAction NOTIFY requiredUpdateActionChanged)
    Q_PROPERTY(bool requiredUpdateActionFilled READ requiredUpdateActionFilled NOTIFY
                   requiredUpdateActionFilledChanged)

public:
    // The sequence ends by loading the first page into catalog, which outlives this object, and
    // holds its loading state meanwhile.
    explicit StartupSequence(CatalogPageLoader& catalog, QObject* parent = nullptr);

    // The services it starts; set once, before it runs.
    void setServices(AppServices* services);

    bool apiMismatch() const { return m_apiMismatch.has_value(); }
    int mismatchClientApiVersion() const { return m_apiMismatch ? m_apiMismatch->clientApiVersion() : 0; }
    int mismatchServerApiVersion() const { return m_apiMismatch ? m_apiMismatch->serverApiVersion() : 0; }
    QString mismatchServerVersion() const;
    const std::optional<RuntimeClientConfig>& runtimeConfig() const { return m_runtimeConfig; }
    const std::optional<UpdateInfo>& updateInfo() const { return m_updateInfo; }
    bool hasUpdate() const { return m_updateInfo.has_value(); }
    bool serverChanged() const { return m_serverChanged; }
    bool attention() const { return m_serverChanged || m_updateInfo.has_value(); }
    QStringList downloadPages() const { return m_downloadPages; }
    QString statusText() const { return m_statusText; }
    bool settingsBusy() const { return m_settingsBusy; }
    QString versionLabel() const { return m_versionLabel; }
    bool requiredUpdateOpen() const { return m_requiredUpdate.has_value(); }
    QString requiredUpdateBody() const;
    QString requiredUpdateAction() const;
    bool requiredUpdateActionFilled() const { return requiredUpdateAction() != u"知道了"; }

    // The required-update dialog's body lines.
    static QString requiredUpdateText(const UpdateInfo& update);
    // Its one action: "打开下载页" when a download page or address is known, else "知道了".
    static QString requiredUpdateActionText(const QStringList& downloadPages, const UpdateInfo& update);

    // The settings destination's work drives the status line and its busy flag.
    void setSettingsStatus(bool busy, const QString& text);
    // The settings destination opens: the stored configuration and the version are read again.
    void readConfiguration();

    // Operations the view calls.
    Q_INVOKABLE void bootstrap();
    Q_INVOKABLE void closeRequiredUpdate();
    // Hands an http or https address to the desktop; anything else is ignored.
    Q_INVOKABLE void openExternal(const QString& address);

    // The whole sequence, awaited where another part restarts it (the settings' rescan).
    QCoro::Task<void> startUp();
    // The version check alone, which a change of source runs again.
    QCoro::Task<void> checkVersions();

Q_SIGNALS:
    void apiMismatchChanged();
    void mismatchClientApiVersionChanged();
    void mismatchServerApiVersionChanged();
    void mismatchServerVersionChanged();
    void attentionChanged();
    void serverChangedChanged();
    void hasUpdateChanged();
    void downloadPagesChanged();
    void statusTextChanged();
    void settingsBusyChanged();
    void versionLabelChanged();
    void requiredUpdateOpenChanged();
    void requiredUpdateBodyChanged();
    void requiredUpdateActionChanged();
    void requiredUpdateActionFilledChanged();
    void requiredUpdateClosed();
    // The sequence reached the first page without a failure; the node pinned for the selected
    // source is known from here on.
    void startedUp();
    // Values that are no properties here (the stored configuration, the update found) may have
    // moved along with the announced ones: what derives from them looks again.
    void announced();

private:
    void announce();

    CatalogPageLoader& m_catalog;
    QPointer<AppServices> m_services;
    PropertyNotifier m_notifier;

    std::optional<ApiVersionMismatchException> m_apiMismatch;
    std::optional<RuntimeClientConfig> m_runtimeConfig;
    std::optional<UpdateInfo> m_updateInfo;
    bool m_serverChanged = false;
    QStringList m_downloadPages;
    QString m_statusText = QStringLiteral("服务正常");
    bool m_settingsBusy = false;
    QString m_versionLabel = QStringLiteral("Quenna");
    std::optional<UpdateInfo> m_requiredUpdate;
};

} // namespace quenna
