/*
 * Loads a catalog list page by page, optionally narrowed by one filter, and holds the videos,
 * counters, ads and error the view binds to. componentComplete() starts the first load; paging,
 * switching and removing a filter all lead to loadPage() as well. Every load takes a new serial,
 * and an outcome that a later load has overtaken is dropped. Changed fields reach the view through
 * the notifier's announce(), so it has to follow each group of changes. Ads are chosen once a
 * page's videos are stored, and again when the ad store changes.
 */
#include "screens/filtered_list/filtered_list_screen_state.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "core/errors.h"
#include "models/filter_request.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/streaming_api.h"
#include "views/ads/ad_layout.h"

namespace quenna {

// A bound property that changes has to be named in this list, or its signal is not sent and the
// view keeps the old value. The services property is absent because setServices() emits its signal
// directly.
FilteredListScreenState::FilteredListScreenState(QObject* parent)
    : QObject(parent)
    , m_grid(this)
    , m_notifier(*this, {"filterKind", "filterValue", "title", "filtered", "emptyHint", "totalText", "page",
                         "pageCount", "total", "loading", "error", "body", "empty", "showBanners",
                         "bannerAds", "bannerPlacement", "posterPlacement"}) {
    m_notifier.start();
}

FilteredListScreenState::~FilteredListScreenState() = default;

AppServices* FilteredListScreenState::services() const {
    return m_services;
}

void FilteredListScreenState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void FilteredListScreenState::setFilterKind(const QString& kind) {
    // Once started, the filter changes through restart(), which also empties the list; a bare
    // write here would put a new title over the old videos.
    if (m_started || kind == m_filterKind)
        return;
    m_filterKind = kind;
    m_notifier.announce();
}

void FilteredListScreenState::setFilterValue(const QString& value) {
    if (m_started || value == m_filterValue)
        return;
    m_filterValue = value;
    m_notifier.announce();
}

void FilteredListScreenState::componentComplete() {
    // QML calls this after the initial properties are set, so the services and the filter are in
    // place for the first load.
    if (m_started || !m_services)
        return;
    m_started = true;
    m_grid.setPortrait(portraitSource());
    connect(&m_services->ads(), &AdService::adsChanged, this, &FilteredListScreenState::onAdsChanged);
    runDetached(loadPage(1), "loading the list");
}

QString FilteredListScreenState::kindLabel(const QString& kind) {
    if (kind == u"area")
        return QStringLiteral("地区");
    if (kind == u"class")
        return QStringLiteral("分类");
    if (kind == u"year")
        return QStringLiteral("年份");
    return QStringLiteral("筛选");
}

QString FilteredListScreenState::title() const {
    if (!filtered())
        return QStringLiteral("全部视频");
    return kindLabel(m_filterKind) + QStringLiteral(" · ") + m_filterValue;
}

// Videos already held win over both other states: while another page loads, or after it failed,
// the list stays on screen.
int FilteredListScreenState::body() const {
    if (m_loading && m_videos.isEmpty())
        return Spinner;
    if (m_error && m_videos.isEmpty())
        return ErrorText;
    return List;
}

QVariantList FilteredListScreenState::bannerAdsVariant() const {
    return AdLayout::toVariantList(m_bannerAds);
}

bool FilteredListScreenState::portraitSource() const {
    if (!m_services)
        return false;
    const QString id = m_services->endpoints().selectedSourceId().value_or(QString());
    return id == u"videov" || id == u"videow";
}

void FilteredListScreenState::openGridEntry(int row) {
    const QList<GridEntry>& entries = m_grid.entries();
    if (row < 0 || row >= entries.size())
        return;
    // Rows count grid entries, which need not be videos; an entry holding something else opens
    // nothing.
    if (const VideoSummary* video = std::get_if<VideoSummary>(&entries[row]))
        Q_EMIT detailRequested(*video);
}

QCoro::Task<void> FilteredListScreenState::loadPage(int page) {
    if (!m_services)
        co_return;
    QPointer<FilteredListScreenState> self(this);
    // Taken before the wait and compared after it. If load 4 is waiting when another page is asked
    // for, that one becomes load 5; when 4 answers, it leaves without touching the videos, the
    // error or m_loading, which now belong to load 5.
    const int serial = ++m_loadSerial;
    m_loading = true;
    m_error.reset();
    // Announced before the wait, so the view shows the loading state and drops an old error while
    // the request runs.
    m_notifier.announce();
    // Exactly one filter is set, the one of the kind in force.
    const QString area = m_filterKind == u"area" ? m_filterValue : QString();
    const QString videoClass = m_filterKind == u"class" ? m_filterValue : QString();
    const QString year = m_filterKind == u"year" ? m_filterValue : QString();
    StreamingApi& api = m_services->api();
    try {
        const VideoPage result = co_await api.listPage(page, area, QString(), videoClass, year);
        if (!self || serial != m_loadSerial)
            co_return;
        m_videos = result.list;
        // The page number comes from the answer, not from the argument, so a server that returns
        // another page is shown correctly.
        m_page = int(result.page);
        m_pageCount = int(result.pageCount);
        m_total = int(result.total);
        // Must follow the assignment of m_videos, because selectAds() fills in no ads while that
        // list is empty.
        selectAds(true);
        m_grid.setVideos(m_videos);
        m_notifier.announce();
        Q_EMIT scrollToTopRequested();
    } catch (const std::exception& failure) {
        if (!self || serial != m_loadSerial)
            co_return;
        // The videos and page number stay as they were, so a failed page turn leaves the previous
        // page visible with the error set beside it.
        m_error = errorText(failure);
    }
    m_loading = false;
    m_notifier.announce();
}

void FilteredListScreenState::selectAds(bool reset) {
    if (!m_services)
        return;
    // A new page starts with no ads; after a change in the ad store the present ones are handed to
    // fillPageAds() again.
    if (reset) {
        m_posterAds.clear();
        m_bannerAds.clear();
    }
    if (!m_videos.isEmpty())
        fillPageAds(m_services->ads(), portraitSource(), m_posterAds, m_bannerAds);
    m_grid.setPortrait(portraitSource());
    m_grid.setPosterAds(m_posterAds);
}

void FilteredListScreenState::onAdsChanged() {
    if (m_videos.isEmpty())
        return;
    // selectAds() changes both lists in place, so their sizes are noted first; the view is told
    // only when one of them has moved.
    const qsizetype posters = m_posterAds.size();
    const qsizetype banners = m_bannerAds.size();
    selectAds(false);
    if (posters != m_posterAds.size() || banners != m_bannerAds.size())
        m_notifier.announce();
}

QCoro::Task<void> FilteredListScreenState::switchFilter(QString kind, QString value) {
    // A request that make() turns down leaves the present list untouched. From here on its kind
    // and value are used, not the raw arguments.
    const std::optional<FilterRequest> request = FilterRequest::make(kind, value);
    if (!request || !m_services)
        co_return;
    co_await restart(request->kind, request->value);
}

QCoro::Task<void> FilteredListScreenState::removeFilter() {
    // Without a filter the list already covers the whole catalog, so nothing is reloaded.
    if (!filtered() || !m_services)
        co_return;
    co_await restart(QString(), QString());
}

// Empties the list before loading, so that videos of the old filter do not stand under the new
// title. A load still waiting is overtaken as soon as loadPage(1) raises the serial.
QCoro::Task<void> FilteredListScreenState::restart(QString kind, QString value) {
    m_filterKind = std::move(kind);
    m_filterValue = std::move(value);
    m_videos.clear();
    m_posterAds.clear();
    m_bannerAds.clear();
    m_grid.setVideos({});
    m_grid.setPosterAds({});
    m_page = 1;
    m_pageCount = 0;
    m_total = 0;
    m_error.reset();
    // loadPage() sets this too, but only after the announcement below; with no videos and
    // m_loading false, body() would report an empty List for that moment instead of the spinner.
    m_loading = true;
    m_notifier.announce();
    Q_EMIT scrollToTopRequested();
    co_await loadPage(1);
}

} // namespace quenna
