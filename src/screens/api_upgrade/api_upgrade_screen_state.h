#pragma once
// The screen shown instead of the home screen while the server speaks another API version: the
// versions, the release page and support address kept from the last runtime configuration, and
// the way to another source whose server may still speak this client's version.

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
    Q_PROPERTY(int clientApiVersion MEMBER m_clientApiVersion NOTIFY changed)
    Q_PROPERTY(int serverApiVersion MEMBER m_serverApiVersion NOTIFY changed)
    Q_PROPERTY(QString serverVersion MEMBER m_serverVersion NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY changed)
    Q_PROPERTY(QString serverVersionLine READ serverVersionLine NOTIFY changed)
    Q_PROPERTY(QString releasePage READ releasePage NOTIFY configChanged)
    Q_PROPERTY(QString support READ support NOTIFY configChanged)

public:
    explicit ApiUpgradeScreenState(QObject* parent = nullptr);

    AppServices* services() const;
    void setServices(AppServices* services);
    // "当前客户端使用 API v1，服务器使用 API v2。"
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
    QCoro::Task<void> _switchSource(int index);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void configChanged();
    void sourceSwitched();

private:
    QPointer<AppServices> m_services;
    int m_clientApiVersion = 0;
    int m_serverApiVersion = 0;
    QString m_serverVersion;
    QString m_releasePage;
    QString m_support;
};

} // namespace quenna
