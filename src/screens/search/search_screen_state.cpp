/*
 * Searches one source for a keyword and holds the page shown, its counts, its ads and any failure.
 * The query is the centre: submit, page turns and retry all end in loadPage, which searches with
 * the query's keyword and writes the outcome back. m_loading is raised for the whole request and
 * turns away further searches, page turns and retries meanwhile. Results are stored before ads are
 * chosen, because the choice depends on them, and the notifier then tells the view which
 * properties moved.
 */
#include "screens/search/search_screen_state.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "core/errors.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/streaming_api.h"
#include "views/ads/ad_layout.h"

#include <algorithm>

namespace quenna {

SearchScreenState::SearchScreenState(QObject* parent)
    : QObject(parent)
    , m_grid(this)
    , m_notifier(*this, {"keyword", "headerText", "page", "pageCount", "total", "loading", "error",
                         "hasError", "showBanners", "bannerAds", "empty", "emptyText", "emptyHint"}) {
    // searchText is not in the list above; setSearchText emits its signal itself.
    m_notifier.start();
}

SearchScreenState::~SearchScreenState() = default;

AppServices* SearchScreenState::services() const {
    return m_services;
}

void SearchScreenState::setServices(AppServices* services) {
    if (m_services == services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void SearchScreenState::setInitialKeyword(const QString& keyword) {
    if (keyword == m_initialKeyword)
        return;
    m_initialKeyword = keyword;
    Q_EMIT servicesChanged();
}

void SearchScreenState::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void SearchScreenState::componentComplete() {
    // The flag makes the start happen once. Without services nothing starts and the flag stays
    // down.
    if (m_started || !m_services)
        return;
    m_started = true;
    const QString keyword = m_initialKeyword.trimmed();
    m_query = SearchQueryState{.keyword = keyword,
                               .sourceId = m_services->endpoints().selectedSourceId().value_or(QString()),
                               .page = 1,
                               .pageSize = SearchQueryState::kPageSize};
    // portraitSource reads the query's source, so the query has to be filled in first.
    m_grid.setPortrait(portraitSource());
    setSearchText(keyword);
    connect(&m_services->ads(), &AdService::adsChanged, this, &SearchScreenState::onAdsChanged);
    selectPageAds(false);
    // m_loading begins as true, so without a keyword it must be lowered here; otherwise runSearch
    // would refuse the first search.
    if (keyword.isEmpty())
        m_loading = false;
    else
        runDetached(loadPage(), "searching");
    m_notifier.announce();
}

QVariantList SearchScreenState::bannerAdsVariant() const {
    return AdLayout::toVariantList(m_bannerAds);
}

bool SearchScreenState::showBanners() const {
    return !m_query.keyword.trimmed().isEmpty() && !m_results.isEmpty() && !m_bannerAds.isEmpty();
}

QString SearchScreenState::sourceName() const {
    if (m_services) {
        for (const StreamingSource& source : m_services->endpoints().sources()) {
            if (source.id == m_query.sourceId)
                return source.name;
        }
    }
    return QStringLiteral("当前数据源");
}

bool SearchScreenState::portraitSource() const {
    return m_query.sourceId == u"videov" || m_query.sourceId == u"videow";
}

QString SearchScreenState::headerText() const {
    if (m_query.keyword.isEmpty())
        return QStringLiteral("输入关键词搜索 · ") + sourceName();
    // Falls back to the number of titles on the page when no total is known: a total of 0 with 12
    // results shows 12.
    const qsizetype count = m_total >= 1 ? m_total : m_results.size();
    return QStringLiteral("“") + m_query.keyword + QStringLiteral("” · ") + sourceName() +
           QStringLiteral(" · ") + QString::number(count) + QStringLiteral(" 条结果");
}

SearchScreenState::Empty SearchScreenState::empty() const {
    // Old results stay in place while a page loads or after a failure, so all three conditions are
    // tested before the room counts as empty.
    if (m_loading || m_error || !m_results.isEmpty())
        return Empty::None;
    return m_query.keyword.trimmed().isEmpty() ? Empty::NoKeyword : Empty::NoResults;
}

QString SearchScreenState::emptyText() const {
    switch (empty()) {
    case Empty::NoKeyword:
        return QStringLiteral("在上方输入片名或关键词");
    case Empty::NoResults:
        return QStringLiteral("没有找到与“") + m_query.keyword + QStringLiteral("”相关的视频");
    case Empty::None:
        break;
    }
    return {};
}

QString SearchScreenState::emptyHint() const {
    switch (empty()) {
    case Empty::NoKeyword:
        return QStringLiteral("按回车键搜索") + sourceName();
    case Empty::NoResults:
        return QStringLiteral("换个更短的关键词，或切换数据源再试");
    case Empty::None:
        break;
    }
    return {};
}

void SearchScreenState::retry() {
    if (m_services && !m_loading)
        runDetached(loadPage(), "searching");
}

void SearchScreenState::openGridEntry(int row) {
    const QList<GridEntry>& entries = m_grid.entries();
    if (row < 0 || row >= entries.size())
        return;
    // Rows can hold entries other than videos, such as poster ads; for those nothing is requested.
    if (const VideoSummary* video = std::get_if<VideoSummary>(&entries[row]))
        Q_EMIT detailRequested(*video);
}

QCoro::Task<void> SearchScreenState::loadPage(std::optional<int> page) {
    if (!m_services)
        co_return;
    QPointer<SearchScreenState> self(this);
    // A request for page 25 becomes 20 and one for 0 becomes 1.
    const int wanted = std::clamp(page.value_or(m_query.page), 1, kMaxPages);
    m_loading = true;
    m_error.reset();
    // The wanted page enters the query before the request, so after a failure retry asks for that
    // same page.
    m_query = m_query.copyWith(wanted);
    m_notifier.announce();
    StreamingApi& api = m_services->api();
    const QString keyword = m_query.keyword;
    try {
        const VideoPage result = co_await api.searchPage(keyword, wanted);
        if (!self)
            co_return;
        m_results = result.list;
        // Server values are clamped as 64-bit numbers before narrowing to int, so a huge count
        // cannot overflow: a total of 5000 is kept as 1100, which is 20 pages of 55.
        m_pageCount = int(std::clamp<qint64>(result.pageCount, 0, kMaxPages));
        m_total = int(std::clamp<qint64>(result.total, 0, kMaxTotal));
        // The page the server reports replaces the one asked for, within 1 to 20.
        m_query = m_query.copyWith(int(std::clamp<qint64>(result.page, 1, kMaxPages)));
        // Runs after m_results is set, since an empty result list leaves the page without ads.
        selectPageAds(true);
        m_grid.setVideos(m_results);
        m_notifier.announce();
        Q_EMIT scrollToTopRequested();
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        // Only the error is set; the previous results and counts remain.
        m_error = errorText(failure);
    }
    m_loading = false;
    m_notifier.announce();
}

QCoro::Task<void> SearchScreenState::runSearch() {
    const QString keyword = m_searchText.trimmed();
    if (keyword.isEmpty() || m_loading)
        co_return;
    // The keyword must be in the query before loadPage runs, because loadPage searches with the
    // query's keyword and not with the field's text.
    m_query = m_query.copyWith(1, keyword);
    m_notifier.announce();
    co_await loadPage(1);
}

QCoro::Task<void> SearchScreenState::turnToPage(int page) {
    // A page count of 0 means no count is known, so only the lower bound applies then. With a
    // count of 3, page 4 is refused.
    if (m_loading || page < 1 || (m_pageCount >= 1 && page > m_pageCount))
        co_return;
    co_await loadPage(page);
}

void SearchScreenState::selectPageAds(bool reset) {
    if (!m_services)
        return;
    // A reset drops the last page's ads, so fillPageAds starts from empty lists; otherwise it is
    // handed the current ones.
    if (reset) {
        m_posterAds.clear();
        m_bannerAds.clear();
    }
    if (m_query.keyword.trimmed().isEmpty() || m_results.isEmpty()) {
        m_posterAds.clear();
        m_bannerAds.clear();
    } else {
        fillPageAds(m_services->ads(), portraitSource(), m_posterAds, m_bannerAds);
    }
    // Reached on both branches, so the grid also loses its poster ads when the lists were cleared.
    m_grid.setPosterAds(m_posterAds);
}

void SearchScreenState::onAdsChanged() {
    const qsizetype posters = m_posterAds.size();
    const qsizetype banners = m_bannerAds.size();
    selectPageAds(false);
    // Counts are compared around the new choice: banners going from 0 to 2 with results on screen,
    // for example, turns showBanners on. Poster ads have already reached the grid through
    // selectPageAds.
    if (posters != m_posterAds.size() || banners != m_bannerAds.size())
        m_notifier.announce();
}

} // namespace quenna
