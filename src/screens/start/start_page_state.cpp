/*
 * Checks the content service on request and words the outcome for a status line. checkService is
 * the guarded entry; the coroutine behind it initializes the endpoints, loads the categories and
 * then sets m_busy and m_status together before a single changed signal.
 */
#include "screens/start/start_page_state.h"

#include "app/app_services.h"
#include "services/endpoint_manager.h"
#include "services/streaming_api.h"

namespace quenna {

StartPageState::StartPageState(QObject* parent) : QObject(parent) {}

void StartPageState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void StartPageState::checkService() {
    // The coroutine sets m_busy before its first await, so a second call is already refused here.
    if (m_busy || !m_services)
        return;
    // The task reports its own failures in the status line.
    _checkService();
}

QCoro::Task<void> StartPageState::_checkService() {
    QPointer<StartPageState> self(this);
    m_busy = true;
    m_status = QStringLiteral("正在检测服务…");
    Q_EMIT changed();
    QString status;
    try {
        StreamingApi& api = m_services->api();
        co_await api.endpoints().initialize();
        if (!self)
            co_return;
        const QList<VideoCategory> categories = co_await api.categories();
        if (!self)
            co_return;
        // Asked only after initialize() has finished; with no source selected a general label
        // takes its place.
        const auto source = api.endpoints().selectedSource();
        status = (source ? source->name : QStringLiteral("当前数据源")) + QStringLiteral(" · ") +
                 QString::number(categories.size()) + QStringLiteral(" 个分类");
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        status = QStringLiteral("检测失败：") + QString::fromUtf8(error.what());
    }
    m_busy = false;
    m_status = status;
    Q_EMIT changed();
}

} // namespace quenna
