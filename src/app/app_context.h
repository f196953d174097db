#pragma once
// The composition root: creates the platform objects and the long-lived services once per run
// and hands the root view to the QML engine.

#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/media_session.h"
#include "platform/paths.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/endpoint_manager.h"
#include "services/local_library_service.h"
#include "services/playback_preferences.h"
#include "services/streaming_api.h"
#include "services/user_settings.h"

#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace quenna {

class AppServices;
class MprisService;
class HlsPrepareService;
class ImageCache;
class IndexPageCache;
class StreamingApp;

class AppContext {
public:
    // The entry routine. Opens the preference store (a store that cannot be opened raises
    // StorageError and stops start-up), restores the theme, creates the services without touching
    // the network, and loads the root view into engine. Nothing here contacts the network.
    static std::unique_ptr<AppContext> start(QQmlApplicationEngine& engine, Paths paths);
    // What tests put in place of the program's own: API-list directories instead of the built-in
    // ones, and a browser launcher that records instead of opening.
    struct Overrides {
        std::optional<QStringList> builtinApiLists;
        UrlOpener::Launcher launcher;
    };
    // The same services without a view, for tests that drive screen states and views.
    static std::unique_ptr<AppContext> create(Paths paths, Overrides overrides = {});
    ~AppContext();

    Paths& paths() { return m_paths; }
    Clock& clock() { return m_clock; }
    PreferenceStore& preferences() { return *m_preferences; }
    StreamingApp& app() { return *m_app; }
    EndpointManager& endpoints() { return *m_endpoints; }
    StreamingApi& api() { return *m_api; }
    ImageCache& images() { return *m_images; }
    IndexPageCache& indexPages() { return *m_indexPages; }
    HlsPrepareService& hls() { return *m_hls; }
    HttpClient& http() { return *m_http; }
    AppServices& services() { return *m_services; }

    // Before the application object exists: video is drawn through OpenGL, so the scene graph
    // must use it too; text is rasterised by the font engine at its size, hinted like the
    // desktop's, instead of through distance fields, which cost far more to make for thousands of
    // distinct Chinese glyphs; and the shared texture
    // the scene graph packs small pictures into is kept small (by default it is sized after the
    // screen: 8 MiB for full HD, 32 MiB for a wide screen, allocated with the first icon), more of
    // them being made as they fill.
    static void configureGraphics();
    // Before the window is shown: no depth or stencil buffer. The 2D renderer needs depth only to
    // skip pixels that opaque items cover, and stencil only to clip a rotated item, which no
    // clipping item is; with software rendering, clearing and testing them for every frame of a
    // playing episode cost more than the overdraw they save. The renderer is told so too: told to
    // use depth in a window without it, it draws the items behind over those in front.
    static void omitDepthAndStencil(QQuickWindow& window);
    // Loads the bundled fonts and makes the CJK font the application's, so Chinese renders in
    // Simplified Chinese glyph shapes whatever fontconfig would pick.
    static void installFonts();
    // Lets engine import the application's QML module from the library's resources.
    static void addModuleImportPath(QQmlEngine& engine);

private:
    AppContext(Paths paths, UrlOpener::Launcher launcher);
    // Shows what plays in the desktop's media controls, raising and closing window on request.
    void startMediaControls(QQuickWindow* window);

    Paths m_paths;
    Clock m_clock;
    UrlOpener m_urlOpener;
    std::unique_ptr<PreferenceStore> m_preferences;
    // The one set of user settings every reader watches; outlives the app and the services.
    std::unique_ptr<UserSettings> m_settings;
    // The program's one HTTP client (one connection pool): directories, probes, catalog, ads, posters
    // and playlists. Declared before every service so that it outlives them.
    std::unique_ptr<HttpClient> m_http;
    std::unique_ptr<EndpointManager> m_endpoints;
    std::unique_ptr<StreamingApi> m_api;
    std::unique_ptr<LocalLibraryService> m_library;
    std::unique_ptr<PlaybackPreferences> m_playback;
    std::unique_ptr<ImageCache> m_images;
    std::unique_ptr<IndexPageCache> m_indexPages;
    std::unique_ptr<HlsPrepareService> m_hls;
    std::unique_ptr<StreamingApp> m_app;
    // What plays, for the desktop: outlives the screens that publish into it.
    MediaSession m_mediaSession;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<MprisService> m_mpris;
};

} // namespace quenna
