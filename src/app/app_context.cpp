#include "app/app_context.h"

#include "app/streaming_app.h"
#include "core/build_config.h"
#include "platform/video_surface.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>

namespace quenna {

AppContext::AppContext(Paths paths) : m_paths(std::move(paths)) {}

AppContext::~AppContext() = default;

void AppContext::installFonts() {
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);
}

std::unique_ptr<AppContext> AppContext::start(QQmlApplicationEngine& engine, Paths paths) {
    std::unique_ptr<AppContext> context(new AppContext(std::move(paths)));
    installFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    context->m_preferences = std::make_unique<PreferenceStore>(context->m_paths.preferencesFile());
    const auto mode = StreamingApp::resolveThemeMode(*context->m_preferences);
    context->m_app = std::make_unique<StreamingApp>(*context->m_preferences, mode);
    context->m_endpointHttp = std::make_unique<HttpClient>();
    context->m_endpoints = std::make_unique<EndpointManager>(
        *context->m_preferences, *context->m_endpointHttp, context->m_clock, BuildConfig::builtinApiLists());
    context->m_api = std::make_unique<StreamingApi>(*context->m_endpoints, *context->m_preferences, context->m_paths,
                                                    context->m_clock, context->m_urlOpener);

    registerPlatformQmlTypes();
    engine.rootContext()->setContextProperty(QStringLiteral("streamingApp"), context->m_app.get());
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quenna/app/StreamingApp.qml")));
    return context;
}

} // namespace quenna
