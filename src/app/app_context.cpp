#include "app/app_context.h"

#include "app/app_services.h"
#include "app/module_types.h"
#include "app/streaming_app.h"
#include "core/build_config.h"
#include "platform/accessible_quick_item.h"
#include "platform/icon_font.h"
#include "platform/image_cache.h"
#include "platform/mpris_service.h"
#include "services/hls_prepare_service.h"
#include "services/index_page_cache.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickGraphicsConfiguration>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

namespace quenna {

AppContext::AppContext(Paths paths, UrlOpener::Launcher launcher)
    : m_paths(std::move(paths)), m_urlOpener(std::move(launcher)) {}

AppContext::~AppContext() = default;

void AppContext::configureGraphics() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
}

void AppContext::omitDepthAndStencil(QQuickWindow& window) {
    QSurfaceFormat format = window.requestedFormat();
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);
    window.setFormat(format);
    // A new configuration, not a changed copy of the window's: Qt 6.4 leaks the copy it makes of
    // a shared configuration to change it.
    QQuickGraphicsConfiguration graphics;
    graphics.setDepthBufferFor2D(false);
    window.setGraphicsConfiguration(graphics);
}

void AppContext::installFonts() {
    preferTrueTypeIconFont();
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);
}

void AppContext::addModuleImportPath(QQmlEngine& engine) {
    engine.addImportPath(ModuleTypes::importPath());
}

std::unique_ptr<AppContext> AppContext::create(Paths paths, Overrides overrides) {
    std::unique_ptr<AppContext> context(new AppContext(std::move(paths), std::move(overrides.launcher)));
    AppContext& c = *context;
    c.m_preferences = std::make_unique<PreferenceStore>(c.m_paths.preferencesFile());
    c.m_settings = std::make_unique<UserSettings>(*c.m_preferences);
    const auto mode = StreamingApp::resolveThemeMode(*c.m_preferences);
    c.m_app = std::make_unique<StreamingApp>(*c.m_preferences, *c.m_settings, mode);
    // Every change that fails to be stored, whichever screen or service made it, reaches the window
    // through the app; a flush that ends after the app is gone reports to no one.
    c.m_preferences->setFailureListener(
        [app = QPointer<StreamingApp>(c.m_app.get())](const QString& failure) {
            if (app)
                app->reportStorageFailure(failure);
        });
    // Likewise every address the desktop could not open, whichever screen or ad asked for it.
    c.m_urlOpener.setFailureListener([app = QPointer<StreamingApp>(c.m_app.get())](const QUrl& url) {
        if (app)
            app->reportLinkFailure(url);
    });
    c.m_http = std::make_unique<HttpClient>();
    c.m_endpoints =
        std::make_unique<EndpointManager>(*c.m_preferences, *c.m_http, c.m_clock,
                                          overrides.builtinApiLists.value_or(BuildConfig::builtinApiLists()));
    c.m_api = std::make_unique<StreamingApi>(*c.m_endpoints, *c.m_http, *c.m_preferences, c.m_paths,
                                             c.m_clock, c.m_urlOpener);
    c.m_library = std::make_unique<LocalLibraryService>(*c.m_preferences, c.m_clock);
    c.m_playback = std::make_unique<PlaybackPreferences>(*c.m_preferences, *c.m_settings);
    c.m_images = std::make_unique<ImageCache>(*c.m_http, c.m_paths);
    c.m_indexPages = std::make_unique<IndexPageCache>(c.m_paths);
    c.m_hls = std::make_unique<HlsPrepareService>(c.m_paths, c.m_clock, *c.m_http);
    c.m_services = std::make_unique<AppServices>(AppServices::Parts{
        .app = c.m_app.get(),
        .api = c.m_api.get(),
        .library = c.m_library.get(),
        .playback = c.m_playback.get(),
        .images = c.m_images.get(),
        .indexPages = c.m_indexPages.get(),
        .urlOpener = &c.m_urlOpener,
        .preferences = c.m_preferences.get(),
        .paths = &c.m_paths,
        .clock = &c.m_clock,
        .http = c.m_http.get(),
        .mediaSession = &c.m_mediaSession,
    });
    return context;
}

std::unique_ptr<AppContext> AppContext::start(QQmlApplicationEngine& engine, Paths paths) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The toolkit's own texts and formats are those of English (United States), whatever the
    // desktop's language; the application's own texts are Chinese literals.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installAccessibleQuickItems();
    addModuleImportPath(engine);
    const QUrl root = ModuleTypes::fileOf(QStringLiteral("StreamingApp"));
    // The QML loader thread compiles the root view and everything it uses while this thread sets
    // up the fonts and the services; the load below then waits only for what is left of that.
    const QQmlComponent compiling(&engine, root, QQmlComponent::Asynchronous);
    installFonts();
    std::unique_ptr<AppContext> context = create(std::move(paths));
    engine.setInitialProperties(
        {{QStringLiteral("services"), QVariant::fromValue(context->m_services.get())}});
    StreamingApp* app = context->m_app.get();
    // Asked before the view loads, so that the desktop's answer usually arrives before the first
    // frame; until it does, the palette's guess holds.
    app->systemColorScheme().start();
    app->holdUntilPresented();
    engine.load(root);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (window) {
        omitDepthAndStencil(*window);
        // Presented one turn of the event loop after the first frame, so that the frame's other
        // listeners (the first-frame report among them) are not kept waiting by the screens' work.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, app,
            [app] { QTimer::singleShot(0, app, &StreamingApp::markPresented); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    } else {
        app->markPresented();
    }
    context->startMediaControls(window);
    return context;
}

void AppContext::startMediaControls(QQuickWindow* window) {
    // The desktop knows the program by its application id (the desktop file's name), which the
    // runner sets; a host without one has no entry to show in the media controls.
    const QString applicationId = QGuiApplication::desktopFileName();
    if (applicationId.isEmpty())
        return;
    QPointer<QQuickWindow> shown(window);
    MprisRootAdaptor::Window actions{
        .raise =
            [shown] {
                if (!shown)
                    return;
                if (shown->visibility() == QWindow::Minimized || !shown->isVisible())
                    shown->showNormal();
                shown->raise();
                shown->requestActivate();
            },
        // Closing the window, as its close button would: the frame is stored on the way out.
        .quit =
            [shown] {
                if (shown)
                    shown->close();
            },
    };
    m_mpris = std::make_unique<MprisService>(m_mediaSession, applicationId, std::move(actions));
    m_mpris->start();
}

} // namespace quenna
