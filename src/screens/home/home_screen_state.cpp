/*
 * Drives the home screen: calls from the view check their input, then start coroutines that await
 * the services, store the results in members and in the grid model, and announce the changes.
 * Start-up needs the services to be set before componentComplete(), which subscribes once and then
 * runs the endpoints, ads, version check, categories and index in that order. Changing the source
 * repeats the later part of that sequence, and pinning a node resolves again and reloads the
 * index. The coroutines share the loading flag and the error, and hold a QPointer to this object
 * because it can be destroyed while they are suspended.
 */
#include "screens/home/home_screen_state.h"

#include "app/app_services.h"
#include "app/streaming_app.h"
#include "core/detached_task.h"
#include "platform/package_info.h"
#include "platform/url_opener.h"
#include "services/ad_service.h"
#include "services/download_link_service.h"
#include "services/endpoint_manager.h"
#include "services/runtime_config_service.h"
#include "services/streaming_api.h"
#include "services/version_service.h"
#include "views/ads/ad_layout.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace quenna {

namespace {
// The threshold is warning, so the qCInfo messages about failed steps stay silent unless a logging
// rule enables them.
Q_LOGGING_CATEGORY(lcHome, "quenna.home", QtWarningMsg)

constexpr int kNodeCandidates = 3;
// Below this window width the focused search field stays narrow.
constexpr double kSearchExpandWidth = 760;
} // namespace

// The notifier gets the names of the properties that announce() covers. "services" and
// "searchText" are absent because their setters emit their own signals.
HomeScreenState::HomeScreenState(QObject* parent)
    : QObject(parent)
    , m_grid(this)
    , m_nodeChoices(this)
    , m_notifier(*this, {"searchExpanded",
                         "categoryNames",
                         "sourceNames",
                         "selectedSourceIndex",
                         "selectedSourceId",
                         "portraitSource",
                         "loading",
                         "error",
                         "hasError",
                         "apiMismatch",
                         "mismatchClientApiVersion",
                         "mismatchServerApiVersion",
                         "mismatchServerVersion",
                         "activeCategory",
                         "hasActiveCategory",
                         "destination",
                         "narrowIndex",
                         "libraryRevision",
                         "page",
                         "pageCount",
                         "total",
                         "showBanners",
                         "awaitingAds",
                         "bannerAds",
                         "attention",
                         "serverChanged",
                         "hasUpdate",
                         "downloadPages",
                         "statusText",
                         "settingsBusy",
                         "versionLabel",
                         "requiredUpdateOpen",
                         "requiredUpdateBody",
                         "requiredUpdateAction",
                         "requiredUpdateActionFilled",
                         "nodeInitialChoice"})
    , m_downloadPages(DownloadLinkService::resolve()) {
    // Made last: the settings read this state's fields as soon as they exist.
    m_settings = new SettingsState(*this);
    // Started last because the notifier is constructed before the members declared after it, and
    // they must be initialized before their properties are read.
    m_notifier.start();
}

// A handler of a change signal can destroy this object, so the settings are reached only if it is
// still there after the first announcement.
void HomeScreenState::announce() {
    QPointer<HomeScreenState> self(this);
    m_notifier.announce();
    if (self)
        m_settings->announce();
}

HomeScreenState::~HomeScreenState() = default;

AppServices* HomeScreenState::services() const {
    return m_services;
}

void HomeScreenState::setServices(AppServices* services) {
    // Only the pointer is stored here; connecting to the services and loading wait for
    // componentComplete().
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

// QML calls this after the initial property values are set, so the services can be read. Without
// services nothing starts, and m_started keeps a second call from connecting and loading twice.
void HomeScreenState::componentComplete() {
    if (m_started || !m_services)
        return;
    m_started = true;
    m_destination = Home;
    subscribe();
    // With no app object, or with a window already presented, there is no signal to wait for and
    // loading starts at once. Otherwise the single-shot connection keeps a later presentation from
    // running the start-up again.
    StreamingApp* app = m_services->app();
    if (!app || app->isPresented())
        bootstrap();
    else
        connect(app, &StreamingApp::presented, this, &HomeScreenState::bootstrap, Qt::SingleShotConnection);
}

// Relies on the null check in componentComplete() and on being called once; a second call would
// double the connections.
void HomeScreenState::subscribe() {
    connect(&m_services->ads(), &AdService::adsChanged, this, &HomeScreenState::_onAdsChanged);
    // A first pack that fails or brings nothing frees the room kept for it.
    connect(&m_services->ads(), &AdService::refreshFinished, this, &HomeScreenState::_onAdsChanged);
    // A source table or selection changed elsewhere (a rescan, settings, another screen) reaches
    // the selector and the grid.
    const auto follow = [this] {
        // The grid is told its shape before the announcement, so that a view reacting to
        // portraitSource finds the grid already switched.
        m_grid.setPortrait(portraitSource());
        announce();
    };
    // Both signals are needed: names and index derive from the source table, so they can change
    // while the selected id stays the same.
    connect(&m_services->endpoints(), &EndpointManager::sourcesChanged, this, follow);
    connect(&m_services->endpoints(), &EndpointManager::selectedSourceChanged, this, follow);
}

void HomeScreenState::setSearchText(const QString& text) {
    // Returning on equal text keeps a two-way binding with the field from looping.
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

QStringList HomeScreenState::categoryNames() const {
    QStringList names;
    names.reserve(m_categoryItems.size());
    for (const VideoCategory& category : m_categoryItems)
        names.append(category.name);
    return names;
}

QStringList HomeScreenState::sourceNames() const {
    QStringList names;
    if (!m_services)
        return names;
    for (const StreamingSource& source : m_services->endpoints().sources())
        names.append(source.name);
    return names;
}

// Gives -1 without services, without a selection, or when the selected id is not in the table.
// With ids a, b, c and b selected the result is 1.
int HomeScreenState::selectedSourceIndex() const {
    if (!m_services)
        return -1;
    const std::optional<QString> selected = m_services->endpoints().selectedSourceId();
    if (!selected)
        return -1;
    // Kept in a local so that the iterators compared and subtracted below belong to the same list.
    const QList<StreamingSource> sources = m_services->endpoints().sources();
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [&](const StreamingSource& source) { return source.id == *selected; });
    return found == sources.end() ? -1 : int(found - sources.begin());
}

QString HomeScreenState::selectedSourceIdText() const {
    return m_services ? m_services->endpoints().selectedSourceId().value_or(QString()) : QString();
}

// With no selection the id text is empty, which matches neither id and gives false.
bool HomeScreenState::portraitSource() const {
    const QString id = selectedSourceIdText();
    return id == u"videov" || id == u"videow";
}

QString HomeScreenState::mismatchServerVersion() const {
    return m_apiMismatch ? m_apiMismatch->serverVersion().value_or(QString()) : QString();
}

QVariantList HomeScreenState::bannerAdsVariant() const {
    return AdLayout::toVariantList(m_bannerAds);
}

// Two version lines, plus the server's message as a third part only when there is one, so an empty
// message leaves no blank line.
QString HomeScreenState::requiredUpdateText(const UpdateInfo& update) {
    QStringList lines{QStringLiteral("当前版本：") + update.currentVersion,
                      QStringLiteral("最新版本：") + update.latestVersion};
    if (!update.message.isEmpty())
        lines.append(update.message);
    return lines.join(u'\n');
}

QString HomeScreenState::requiredUpdateBody() const {
    return m_requiredUpdate ? requiredUpdateText(*m_requiredUpdate) : QString();
}

// Must agree with closeRequiredUpdate(), which opens the first download page or else the update's
// own address, and opens nothing when both are missing.
QString HomeScreenState::requiredUpdateActionText(const QStringList& downloadPages,
                                                  const UpdateInfo& update) {
    if (!downloadPages.isEmpty() || !update.downloadUrl.isEmpty())
        return QStringLiteral("打开下载页");
    // requiredUpdateActionFilled() compares against this exact text, so the two literals have to
    // change together.
    return QStringLiteral("知道了");
}

QString HomeScreenState::requiredUpdateAction() const {
    // When no update is required an empty one stands in, and the label then depends on the
    // download pages.
    return requiredUpdateActionText(m_downloadPages, m_requiredUpdate.value_or(UpdateInfo{}));
}

// Search and History have no entry of their own and fall to 0, so this is not reversible: History
// gives 0, and 0 maps back to Home.
int HomeScreenState::narrowIndexFor(int destination) {
    switch (destination) {
    case Categories:
        return 1;
    case Favorites:
        return 2;
    case Settings:
        return 3;
    default:
        return 0;
    }
}

int HomeScreenState::destinationForNarrowIndex(int index) {
    static constexpr int kMap[] = {Home, Categories, Favorites, Settings};
    // The clamp keeps the lookup inside the table: -1 gives Home and 7 gives Settings.
    return kMap[std::clamp(index, 0, 3)];
}

// The automatic row comes first, so candidate i sits in row i + 1, while the values used by
// chooseNode() count candidates from 0 and use -1 for automatic. Latencies 35, -1 and 80 give the
// automatic row, then "35 ms", an empty text and "80 ms".
QList<ChoiceListModel::Choice> HomeScreenState::nodeDialogChoices(const QList<ApiNode>& candidates) {
    QList<ChoiceListModel::Choice> choices{{QStringLiteral("自动"), QStringLiteral("自动选择可用节点")}};
    for (qsizetype i = 0; i < candidates.size() && i < kNodeCandidates; ++i) {
        const int latency = candidates[i].latencyMs;
        choices.append({QStringLiteral("节点 ") + QString::number(i + 1),
                        latency >= 0 ? QString::number(latency) + QStringLiteral(" ms") : QString()});
    }
    return choices;
}

// The result is a candidate index, not a row: a pin on the second candidate gives 1. No pin, or a
// pin that is not among the first three candidates, gives -1.
int HomeScreenState::nodeDialogInitialChoice(const QList<ApiNode>& candidates,
                                             const std::optional<QString>& manualNode) {
    if (!manualNode)
        return -1;
    for (qsizetype i = 0; i < candidates.size() && i < kNodeCandidates; ++i) {
        if (candidates[i].url == *manualNode)
            return int(i);
    }
    return -1;
}

void HomeScreenState::setSettingsStatus(bool busy, const QString& text) {
    m_settingsBusy = busy;
    m_statusText = text;
    announce();
}

// Announces all the tracked properties, not just the flag, so an error or page number stored just
// before this call is published with it.
void HomeScreenState::setLoading(bool loading) {
    m_loading = loading;
    announce();
}

QString HomeScreenState::packageVersion() const {
    return PackageInfo::version();
}

// ---- operations the view calls ----

void HomeScreenState::bootstrap() {
    if (m_services)
        runDetached(_bootstrap(), "starting the home screen");
}

void HomeScreenState::changeSourceAt(int index) {
    if (!m_services)
        return;
    const QList<StreamingSource> sources = m_services->endpoints().sources();
    // An index of -1 from a selector without a selection, or one left over from a longer table, is
    // ignored.
    if (index >= 0 && index < sources.size())
        changeSource(sources[index].id);
}

// An empty id turns into nullopt, on which _changeSource() ends without doing anything.
void HomeScreenState::changeSource(const QString& sourceId) {
    if (m_services)
        runDetached(_changeSource(sourceId.isEmpty() ? std::nullopt : std::optional<QString>(sourceId)),
                    "changing the source");
}

// Unlike backToIndex(), this also runs while something is loading and leaves the search text
// alone.
void HomeScreenState::goHome() {
    if (!m_services)
        return;
    if (m_destination != Home) {
        m_destination = Home;
        announce();
    }
    runDetached(_loadIndex(true), "loading the index");
}

void HomeScreenState::backToIndex() {
    if (!m_services || m_loading)
        return;
    setSearchText({});
    runDetached(_loadIndex(true), "loading the index");
}

void HomeScreenState::openCategory(const QString& name) {
    if (!m_services)
        return;
    setSearchText({});
    // The category's titles go into the same grid as the index, so the frame returns to Home even
    // when the category was picked in another destination.
    m_destination = Home;
    announce();
    runDetached(_loadCategory(name, 1), "loading a category");
}

void HomeScreenState::gotoPage(int page) {
    if (m_services)
        runDetached(_gotoPage(page), "loading a page");
}

void HomeScreenState::openGridEntry(int row) {
    const QList<GridEntry>& entries = m_grid.entries();
    // Rows count the grid's entries, which can be other things than titles, so a row must not be
    // used as an index into m_videos.
    if (row < 0 || row >= entries.size())
        return;
    if (const VideoSummary* video = std::get_if<VideoSummary>(&entries[row]))
        openDetail(*video, 0);
}

void HomeScreenState::openDetail(const VideoSummary& video, int initialEpisode) {
    Q_EMIT detailRequested(video, initialEpisode);
}

void HomeScreenState::detailClosed() {
    // A counter gives a new value for each closed detail screen, so the change signal fires even
    // when nothing else moved.
    ++m_libraryRevision;
    announce();
}

void HomeScreenState::openSearch() {
    if (m_loading)
        return;
    Q_EMIT searchRequested(m_searchText.trimmed());
}

void HomeScreenState::selectWideDestination(int index) {
    // Search opens a separate screen and leaves the current destination as it is; Settings goes
    // through openSettings(), which loads what the pane shows first.
    if (index == Search) {
        openSearch();
        return;
    }
    if (index == Settings) {
        openSettings();
        return;
    }
    m_destination = std::clamp(index, 0, 5);
    announce();
}

void HomeScreenState::selectNarrowDestination(int index) {
    // The bar's table holds no Search entry, so only Settings needs its own branch.
    const int destination = destinationForNarrowIndex(index);
    if (destination == Settings) {
        openSettings();
        return;
    }
    m_destination = destination;
    announce();
}

void HomeScreenState::globalNavigate(int destination) {
    Q_EMIT closeScreensRequested();
    // The zero timer uses this object as its context, so the queued call is dropped if the object
    // is destroyed first.
    if (destination == Search) {
        // The search screen opens after the screens above have gone.
        QTimer::singleShot(0, this, &HomeScreenState::openSearch);
        return;
    }
    m_destination = std::clamp(destination, 0, 5);
    announce();
}

void HomeScreenState::openSettings() {
    if (!m_services)
        return;
    // Read again at each opening, so that preferences saved since start-up are reflected.
    m_runtimeConfig = RuntimeConfigService::load(m_services->preferences());
    m_versionLabel = QStringLiteral("Quenna ") + packageVersion();
    m_destination = Settings;
    announce();
}

// The rows and the initial choice come from the same cut of at most three nodes, the cut
// _selectNode() repeats to turn a value back into a node. With five nodes the last two are not
// offered.
bool HomeScreenState::prepareNodeDialog() {
    if (!m_services || m_loading)
        return false;
    const QList<ApiNode> candidates = m_services->endpoints().selectedNodes().mid(0, kNodeCandidates);
    m_nodeChoices.setChoices(nodeDialogChoices(candidates));
    m_nodeInitialChoice = nodeDialogInitialChoice(candidates, m_manualNode);
    announce();
    return true;
}

void HomeScreenState::chooseNode(int value) {
    // Keeping the initial choice changes nothing, so neither the node nor the page is loaded
    // again.
    if (!m_services || value == m_nodeInitialChoice)
        return;
    // A failing pin ends the loading state without a message.
    [](QPointer<HomeScreenState> self, int index) -> QCoro::Task<void> {
        // The pointer and index are passed as parameters because the coroutine frame copies them;
        // captures would live in the temporary lambda, which is gone once this statement ends. The
        // task runs on although its handle is dropped, so exceptions have to be caught here.
        try {
            co_await self->_selectNode(index);
        } catch (const std::exception& error) {
            qCInfo(lcHome) << "pinning a node failed:" << error.what();
        }
    }(this, value);
}

void HomeScreenState::openExternal(const QString& address) {
    if (!m_services)
        return;
    // Strict parsing rejects malformed text instead of repairing it, and blank text gives an
    // invalid address. QUrl lowercases the scheme, so "HTTPS" passes the comparison.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return;
    m_services->urlOpener().open(url);
}

void HomeScreenState::closeRequiredUpdate() {
    if (!m_requiredUpdate)
        return;
    // Copied because the reset that closes the dialog would destroy the address still needed
    // below.
    const UpdateInfo update = *m_requiredUpdate;
    m_requiredUpdate.reset();
    announce();
    if (!m_downloadPages.isEmpty())
        openExternal(m_downloadPages.first());
    else if (!update.downloadUrl.isEmpty())
        openExternal(update.downloadUrl);
    // Resumes the _checkVersions() that waits for this dialog. The check at the top keeps a second
    // call from opening the page or emitting again.
    Q_EMIT requiredUpdateClosed();
}

void HomeScreenState::searchFocusChanged(bool focused, double windowWidth) {
    // Gaining focus widens the field from 760 upwards: 759 stays narrow, 760 expands. Losing focus
    // narrows it only when the text is blank; otherwise the width stays as it was.
    const bool expanded = focused ? windowWidth >= kSearchExpandWidth
                                  : (m_searchText.trimmed().isEmpty() ? false : m_searchExpanded);
    if (expanded == m_searchExpanded)
        return;
    m_searchExpanded = expanded;
    announce();
}

void HomeScreenState::clearSearch(bool fieldHasFocus) {
    setSearchText({});
    // A focused field stays wide, since the user is still in it; when focus leaves,
    // searchFocusChanged() finds the text empty and narrows it.
    if (!fieldHasFocus && m_searchExpanded) {
        m_searchExpanded = false;
        announce();
    }
}

// ---- the steps ----

QCoro::Task<void> HomeScreenState::_bootstrap() {
    QPointer<HomeScreenState> self(this);
    m_loading = true;
    m_error.reset();
    m_apiMismatch.reset();
    announce();
    AppServices* services = m_services;
    try {
        // An exception from these first three waits skips the remaining steps and lands in the
        // handlers below. The version, category and index steps handle standard exceptions
        // themselves.
        co_await services->endpoints().initialize();
        if (!self)
            co_return;
        co_await services->endpoints().resolve();
        if (!self)
            co_return;
        co_await services->ads().initialize();
        if (!self)
            co_return;
        // While a required update is being shown this does not return, so categories and index
        // load only after the dialog is closed.
        co_await _checkVersions();
        if (!self)
            co_return;
        _selectPageAds(false);
        co_await _reloadCategories();
        if (!self)
            co_return;
        // Passing false leaves the loading flag to this sequence, so it goes off once at the end
        // instead of between steps.
        co_await _loadIndex(false);
        if (!self)
            co_return;
        const std::optional<QString> selected = services->endpoints().selectedSourceId();
        m_manualNode = selected ? services->endpoints().manualNode(*selected) : std::nullopt;
    } catch (const ApiVersionMismatchException& mismatch) {
        if (!self)
            co_return;
        m_apiMismatch = mismatch;
        // The mismatch replaces the plain error, so the two are not set together by this path.
        m_error.reset();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_error = errorText(error);
    }
    // Reached after success and failure alike, because the selected source can be known even when
    // a later step threw.
    m_grid.setPortrait(portraitSource());
    announce();
    setLoading(false);
}

QCoro::Task<void> HomeScreenState::_changeSource(std::optional<QString> sourceId) {
    // Choosing the current source again ends here, before the grid and the active category are
    // cleared.
    if (!sourceId || !m_services || sourceId == m_services->endpoints().selectedSourceId())
        co_return;
    QPointer<HomeScreenState> self(this);
    AppServices* services = m_services;
    m_loading = true;
    m_error.reset();
    // Titles and category of the former source go before the first wait, so they are not shown
    // while the new one loads.
    m_videos.clear();
    m_grid.setVideos({});
    m_activeCategory.reset();
    announce();
    try {
        co_await services->endpoints().selectSource(*sourceId);
        if (!self)
            co_return;
        m_grid.setPortrait(portraitSource());
        announce();
        // The ads chosen for the former source are dropped before the ad service is told of the
        // change, so they do not appear beside the new source's content.
        m_posterAds.clear();
        m_bannerAds.clear();
        m_grid.setPosterAds({});
        co_await services->ads().sourceChanged();
        if (!self)
            co_return;
        co_await _checkVersions();
        if (!self)
            co_return;
        _selectPageAds(false);
        // A new revision makes the library panes reload for the new source.
        ++m_libraryRevision;
        setSearchText({});
        co_await _reloadCategories();
        if (!self)
            co_return;
        m_manualNode = services->endpoints().manualNode(*sourceId);
        co_await _loadIndex(false);
        if (!self)
            co_return;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_error = errorText(error);
    }
    announce();
    setLoading(false);
}

// With resetLoading the call is an operation of its own and switches the loading flag on and off;
// without it the caller owns the flag. In both cases a failure ends up in m_error instead of
// reaching the caller.
QCoro::Task<void> HomeScreenState::_loadIndex(bool resetLoading) {
    QPointer<HomeScreenState> self(this);
    if (resetLoading) {
        m_loading = true;
        m_error.reset();
        announce();
    }
    try {
        // The result goes into a local first, because this object may be gone by the time the
        // request returns; members are written only after the check.
        QList<VideoSummary> videos = co_await m_services->api().index();
        if (!self)
            co_return;
        m_videos = std::move(videos);
        // The index belongs to no category and has no pages, so the paging fields go back to their
        // starting values. They change only on success: a failed reload keeps the titles and
        // category already shown.
        m_activeCategory.reset();
        m_page = 1;
        m_pageCount = 0;
        m_total = 0;
        _selectPageAds(true);
        m_grid.setVideos(m_videos);
        announce();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_error = errorText(error);
        announce();
    }
    if (resetLoading)
        setLoading(false);
}

// A failure empties the list and is only logged, so the index can still load. Nothing is announced
// here; the callers' later announcements publish the new names.
QCoro::Task<void> HomeScreenState::_reloadCategories() {
    QPointer<HomeScreenState> self(this);
    try {
        QList<VideoCategory> categories = co_await m_services->api().categories();
        if (!self)
            co_return;
        m_categoryItems = std::move(categories);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCInfo(lcHome) << "categories failed:" << error.what();
        m_categoryItems.clear();
    }
}

// The name is taken by value since it must outlive the caller and _gotoPage() passes the very
// member that is assigned below.
QCoro::Task<void> HomeScreenState::_loadCategory(QString name, int page) {
    QPointer<HomeScreenState> self(this);
    m_loading = true;
    m_error.reset();
    // Set before the request so that the view can mark the category at once. It stays set after a
    // failure, which lets _gotoPage() try again.
    m_activeCategory = name;
    announce();
    try {
        const VideoPage result = co_await m_services->api().listPage(page, {}, name);
        if (!self)
            co_return;
        m_videos = result.list;
        // Taken from the response, so the page shown is the one the server reports, even if it
        // differs from the one requested.
        m_page = int(result.page);
        m_pageCount = int(result.pageCount);
        m_total = int(result.total);
        _selectPageAds(true);
        m_grid.setVideos(m_videos);
        announce();
        // Emitted after the grid has its new titles, so the view scrolls the new page and not the
        // old one.
        Q_EMIT scrollToTopRequested();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_error = errorText(error);
    }
    setLoading(false);
}

QCoro::Task<void> HomeScreenState::_gotoPage(int page) {
    // With a page count of 5, pages 1 to 5 pass while 0 and 6 are ignored. A count of 0 sets no
    // upper limit, and without an active category there is nothing to page through.
    if (page < 1 || (m_pageCount > 0 && page > m_pageCount) || !m_activeCategory)
        co_return;
    co_await _loadCategory(*m_activeCategory, page);
}

void HomeScreenState::_selectPageAds(bool reset) {
    if (!m_services)
        return;
    // A new page of titles starts with empty ad lists; without the reset the current lists are
    // handed on as they are.
    if (reset) {
        m_posterAds.clear();
        m_bannerAds.clear();
    }
    fillPageAds(m_services->ads(), portraitSource(), m_posterAds, m_bannerAds);
    // Read before the grid is filled, since it decides between reserved cells and the actual list.
    // Once the first pack is no longer being fetched, an empty list releases the reserved cells.
    m_awaitingAds = m_services->ads().isFetchingFirstPack();
    // The cells the first pack's poster ads will take are kept empty meanwhile, so that the ads
    // replace them instead of pushing the titles along.
    m_grid.setPosterAds(m_posterAds.isEmpty() && m_awaitingAds ? VideoGridModel::reservedPosterAds()
                                                               : m_posterAds);
}

void HomeScreenState::_onAdsChanged() {
    // The old sizes and flag are taken first because _selectPageAds() overwrites them.
    const qsizetype posters = m_posterAds.size();
    const qsizetype banners = m_bannerAds.size();
    const bool awaiting = m_awaitingAds;
    _selectPageAds(false);
    if (posters != m_posterAds.size() || banners != m_bannerAds.size() || awaiting != m_awaitingAds)
        announce();
}

QCoro::Task<void> HomeScreenState::_checkVersions() {
    QPointer<HomeScreenState> self(this);
    AppServices* services = m_services;
    bool mismatch = false;
    try {
        // Lives in the coroutine frame, so it stays valid while check() is suspended.
        VersionService versions(services->api(), services->preferences(), PackageInfo::version(),
                                PackageInfo::buildNumber());
        const VersionCheckResult result = co_await versions.check();
        if (!self)
            co_return;
        m_runtimeConfig = RuntimeConfigService::load(services->preferences());
        m_versionLabel = QStringLiteral("Quenna ") + packageVersion();
        m_updateInfo = result.update;
        m_serverChanged = result.serverChanged;
        // Replaces the pages resolved in the constructor, which had no support information from
        // the server.
        m_downloadPages = DownloadLinkService::resolve(result.support);
        m_statusText =
            (m_updateInfo || m_serverChanged) ? QStringLiteral("有新版可用") : QStringLiteral("服务正常");
        // Only an update marked force blocks the sequence; other updates just change the status
        // text and the attention mark.
        const bool required = m_updateInfo && m_updateInfo->force;
        if (required)
            m_requiredUpdate = m_updateInfo;
        // Must come before the wait below: it is what makes the dialog appear, and the wait ends
        // only when closeRequiredUpdate() is called.
        announce();
        if (required)
            co_await qCoro(this, &HomeScreenState::requiredUpdateClosed);
        co_return;
    } catch (const ApiVersionMismatchException& error) {
        if (!self)
            co_return;
        // Recorded rather than thrown on, so the sequence that called this continues with its next
        // step.
        m_apiMismatch = error;
        mismatch = true;
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCInfo(lcHome) << "version check failed:" << error.what();
    }
    // After an ordinary failure the stored configuration is still loaded; after a mismatch the
    // current one is left alone.
    if (!mismatch)
        m_runtimeConfig = RuntimeConfigService::load(services->preferences());
    announce();
}

QCoro::Task<void> HomeScreenState::_selectNode(int index) {
    if (!m_services)
        co_return;
    const std::optional<QString> source = m_services->endpoints().selectedSourceId();
    if (!source)
        co_return;
    QPointer<HomeScreenState> self(this);
    AppServices* services = m_services;
    const QList<ApiNode> candidates = services->endpoints().selectedNodes().mid(0, kNodeCandidates);
    // Index 1 picks the second candidate, shown as "节点 2". An index of -1, or one past a list that
    // has become shorter, gives nullopt, which stands for automatic.
    const std::optional<QString> chosen = index >= 0 && index < candidates.size()
                                              ? std::optional<QString>(candidates[index].url)
                                              : std::nullopt;
    setLoading(true);
    try {
        // The pin is stored before resolve() runs, so that resolving takes place with the new
        // choice in effect.
        services->endpoints().setManualNode(*source, chosen);
        m_manualNode = chosen;
        co_await services->endpoints().resolve();
        if (!self)
            co_return;
        co_await services->ads().sourceChanged();
        if (!self)
            co_return;
        co_await _loadIndex(false);
    } catch (...) {
        // The loading flag has to go off before the exception travels on to chooseNode(), which
        // only logs it. A failed index load does not come this way, because _loadIndex() stores
        // its own error.
        if (self)
            setLoading(false);
        throw;
    }
    if (self)
        setLoading(false);
}

} // namespace quenna
