#pragma once
// The screen shown instead of the home screen while the server speaks another API version: the
// versions, the release page and support address kept from the last runtime configuration, and
// the way to another source whose server may still speak this client's version.

#include "core/property_notifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class AppServices;

class ApiUpgradeScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(
        int clientApiVersion READ clientApiVersion WRITE setClientApiVersion NOTIFY clientApiVersionChanged)
    Q_PROPERTY(
        int serverApiVersion READ serverApiVersion WRITE setServerApiVersion NOTIFY serverApiVersionChanged)
    Q_PROPERTY(QString serverVersion READ serverVersion WRITE setServerVersion NOTIFY serverVersionChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY versionLineChanged)
    Q_PROPERTY(QString serverVersionLine READ serverVersionLine NOTIFY serverVersionLineChanged)
    Q_PROPERTY(QString releasePage READ releasePage NOTIFY configChanged)
    Q_PROPERTY(QString support READ support NOTIFY configChanged)

public:
    explicit ApiUpgradeScreenState(QObject* parent = nullptr);

    AppServices* services() const;
    void setServices(AppServices* services);
    // "当前客户端使用 API v1，服务器使用 API v2。"
    // What the screen was opened with; the lines below derive from them.
    int clientApiVersion() const { return m_clientApiVersion; }
    void setClientApiVersion(int version);
    int serverApiVersion() const { return m_serverApiVersion; }
    void setServerApiVersion(int version);
    QString serverVersion() const { return m_serverVersion; }
    void setServerVersion(const QString& version);
    QString versionLine() const;
    // "服务器版本：" + the server's version; empty when the server sent none.
    QString serverVersionLine() const;
    // The first release page; empty until the stored configuration is loaded or when none is stored.
    QString releasePage() const { return m_releasePage; }
    QString support() const { return m_support; }

    void classBegin() override {}
    void componentComplete() override;

    // Opens an http(s) address in the browser; anything else is ignored.
    Q_INVOKABLE void open(const QString& address);
    // Selects the source at that position of the table, then asks for the service to be checked
    // again (sourceSwitched): a source that answers in this client's version leaves this screen.
    Q_INVOKABLE void switchSource(int index);

Q_SIGNALS:
    void servicesChanged();
    void clientApiVersionChanged();
    void serverApiVersionChanged();
    void serverVersionChanged();
    void versionLineChanged();
    void serverVersionLineChanged();
    void configChanged();
    void sourceSwitched();

private:
    QCoro::Task<void> selectSourceAt(int index);

    QPointer<AppServices> m_services;
    int m_clientApiVersion = 0;
    int m_serverApiVersion = 0;
    QString m_serverVersion;
    QString m_releasePage;
    QString m_support;
    // Announces each property whose value moved, by its own signal.
    PropertyNotifier m_notifier;
};

} // namespace quenna
