/*
 * Builds the home screen from its parts, hands them the services and turns one part's signals into
 * work for another. setServices() has to come before componentComplete(), which runs its body
 * once: it shows the kept page, then lets start-up begin when the application has been presented.
 * The operations below either forward to one part or combine a change of destination or search
 * text with a catalog load. Those loads run detached, so the calls return before the titles
 * arrive.
 */
#include "screens/home/home_screen_state.h"

#include "app/app_services.h"
#include "app/streaming_app.h"
#include "core/detached_task.h"

namespace quenna {

HomeScreenState::HomeScreenState(QObject* parent)
    : QObject(parent)
    , m_catalog(this)
    , m_startup(m_catalog, this)
    , m_sources(m_catalog, m_startup, this)
    , m_shell(this) {
    // Made last: the settings read the parts' fields as soon as they exist.
    m_settings = new SettingsState(*this);
    // Follows the assignment above because wire() connects to m_settings, which has to exist as a
    // receiver.
    wire();
}

HomeScreenState::~HomeScreenState() = default;

void HomeScreenState::wire() {
    // The settings derive their tiles and texts from what the start-up learnt.
    connect(&m_startup, &StartupSequence::announced, m_settings, &SettingsState::announce);
    connect(&m_startup, &StartupSequence::startedUp, &m_sources, &SourceSwitcher::readManualNode);
    // Search waits while the page loads.
    connect(&m_catalog, &CatalogPageLoader::loadingChanged, &m_shell,
            [this] { m_shell.setSearchAvailable(!m_catalog.loading()); });
    connect(&m_catalog, &CatalogPageLoader::titleOpened, this,
            [this](const VideoSummary& video) { openDetail(video, 0); });
    // What belonged to the last source goes: its library panes and the text searched in it.
    connect(&m_sources, &SourceSwitcher::sourceChanged, &m_shell, [this] {
        m_shell.reloadLibrary();
        m_shell.setSearchText({});
    });
    connect(&m_shell, &ShellDestinations::settingsRequested, this, &HomeScreenState::openSettings);
}

AppServices* HomeScreenState::services() const {
    return m_services;
}

void HomeScreenState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    // The parts hold the new pointer before servicesChanged goes out, so a listener that reacts by
    // reading from them finds it in place. The settings are not handed it: they ask services()
    // when the signal arrives.
    m_catalog.setServices(services);
    m_startup.setServices(services);
    m_sources.setServices(services);
    Q_EMIT servicesChanged();
}

void HomeScreenState::componentComplete() {
    if (m_started || !m_services)
        return;
    // Set only once services are there, so a call that came without them does not use up the
    // single start.
    m_started = true;
    m_shell.show(ShellDestinations::Home);
    m_catalog.subscribe();
    m_catalog.showKeptIndex();
    m_sources.subscribe();
    StreamingApp* app = m_services->app();
    if (!app || app->isPresented())
        m_startup.bootstrap();
    else
        connect(app, &StreamingApp::presented, &m_startup, &StartupSequence::bootstrap,
                Qt::SingleShotConnection);
}

void HomeScreenState::goHome() {
    if (!m_services)
        return;
    m_shell.show(ShellDestinations::Home);
    runDetached(m_catalog.loadIndex(true), "loading the index");
}

void HomeScreenState::backToIndex() {
    // The catalog counts as loading from its construction, so this does nothing until a first load
    // has ended. goHome() has no such guard and also switches the destination.
    if (!m_services || m_catalog.loading())
        return;
    m_shell.setSearchText({});
    runDetached(m_catalog.loadIndex(true), "loading the index");
}

void HomeScreenState::openCategory(const QString& name) {
    if (!m_services)
        return;
    m_shell.setSearchText({});
    m_shell.show(ShellDestinations::Home);
    runDetached(m_catalog.loadCategory(name, 1), "loading a category");
}

void HomeScreenState::openDetail(const VideoSummary& video, int initialEpisode) {
    Q_EMIT detailRequested(video, initialEpisode);
}

void HomeScreenState::detailClosed() {
    m_shell.reloadLibrary();
}

void HomeScreenState::globalNavigate(int destination) {
    m_shell.globalNavigate(destination);
}

void HomeScreenState::openSettings() {
    if (!m_services)
        return;
    m_startup.readConfiguration();
    m_shell.show(ShellDestinations::Settings);
}

} // namespace quenna
