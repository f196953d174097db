#pragma once
// The composition root: creates the platform objects and the long-lived services once per run
// and hands the root view to the QML engine.

#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/endpoint_manager.h"

#include <memory>

class QQmlApplicationEngine;

namespace quenna {

class StreamingApp;

class AppContext {
public:
    // The entry routine. Opens the preference store (a store that cannot be opened raises
    // StorageError and stops start-up), restores the theme, creates the services without touching
    // the network, and loads the root view into engine. Nothing here contacts the network.
    static std::unique_ptr<AppContext> start(QQmlApplicationEngine& engine, Paths paths);
    ~AppContext();

    Paths& paths() { return m_paths; }
    Clock& clock() { return m_clock; }
    PreferenceStore& preferences() { return *m_preferences; }
    StreamingApp& app() { return *m_app; }
    EndpointManager& endpoints() { return *m_endpoints; }

    // Loads the bundled fonts and makes the CJK font the application's, so Chinese renders in
    // Simplified Chinese glyph shapes whatever fontconfig would pick.
    static void installFonts();

private:
    explicit AppContext(Paths paths);

    Paths m_paths;
    Clock m_clock;
    UrlOpener m_urlOpener;
    std::unique_ptr<PreferenceStore> m_preferences;
    // Directory fetches and node probes; declared before the manager so that it outlives it.
    std::unique_ptr<HttpClient> m_endpointHttp;
    std::unique_ptr<EndpointManager> m_endpoints;
    std::unique_ptr<StreamingApp> m_app;
};

} // namespace quenna
