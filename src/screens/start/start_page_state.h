#pragma once
// The start page shown until the browsing screens take over: it checks, on request, which
// content source the client would use and how many categories it offers.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class AppServices;

class StartPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)

public:
    explicit StartPageState(QObject* parent = nullptr);

    AppServices* services() const { return m_services; }
    void setServices(AppServices* services);
    bool busy() const { return m_busy; }
    QString status() const { return m_status; }

    void classBegin() override {}
    void componentComplete() override {}

    // Starts checking the service; ignored while a check runs.
    Q_INVOKABLE void checkService();
    QCoro::Task<void> _checkService();

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    QPointer<AppServices> m_services;
    bool m_busy = false;
    QString m_status = QStringLiteral("点击“检测服务”查看当前数据源");
};

} // namespace quenna
