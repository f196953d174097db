#include "screens/home/catalog_page_loader.h"

#include "app/app_services.h"
#include "core/detached_task.h"
#include "core/errors.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/index_page_cache.h"
#include "services/stored_settings.h"
#include "services/streaming_api.h"
#include "views/ads/ad_layout.h"

#include <QLoggingCategory>

namespace quenna {

namespace {
Q_LOGGING_CATEGORY(lcCatalog, "quenna.home", QtWarningMsg)
} // namespace

CatalogPageLoader::CatalogPageLoader(QObject* parent)
    : QObject(parent)
    , m_grid(this)
    , m_notifier(*this, {"categoryNames", "loading", "refreshing", "error", "hasError", "activeCategory",
                         "hasActiveCategory", "page", "pageCount", "total", "showBanners", "awaitingAds",
                         "bannerAds"}) {
    m_notifier.start();
}

void CatalogPageLoader::setServices(AppServices* services) {
    m_services = services;
}

void CatalogPageLoader::subscribe() {
    if (m_subscribed || !m_services)
        return;
    m_subscribed = true;
    connect(&m_services->ads(), &AdService::adsChanged, this, &CatalogPageLoader::onAdsChanged);
    // A first pack that fails or brings nothing frees the room kept for it.
    connect(&m_services->ads(), &AdService::refreshFinished, this, &CatalogPageLoader::onAdsChanged);
    // The kept page was chosen by the stored selection, which start-up may find gone from the table.
    connect(&m_services->endpoints(), &EndpointManager::selectedSourceChanged, this,
            &CatalogPageLoader::onSelectedSourceChanged);
}

bool CatalogPageLoader::isPortraitSource(const QString& sourceId) {
    return sourceId == u"videov" || sourceId == u"videow";
}

bool CatalogPageLoader::portraitSource() const {
    return m_services && isPortraitSource(m_services->endpoints().selectedSourceId().value_or(QString()));
}

QStringList CatalogPageLoader::categoryNames() const {
    QStringList names;
    names.reserve(m_categoryItems.size());
    for (const VideoCategory& category : m_categoryItems)
        names.append(category.name);
    return names;
}

QVariantList CatalogPageLoader::bannerAdsVariant() const {
    return AdLayout::toVariantList(m_bannerAds);
}

void CatalogPageLoader::setLoading(bool loading) {
    m_loading = loading;
    announce();
}

void CatalogPageLoader::beginLoading() {
    m_loading = true;
    m_error.reset();
    announce();
}

void CatalogPageLoader::setError(const QString& text) {
    m_error = text;
    announce();
}

void CatalogPageLoader::clearError() {
    m_error.reset();
    announce();
}

void CatalogPageLoader::clearPage() {
    m_keptPageSource.reset();
    m_videos.clear();
    m_grid.setVideos({});
    m_activeCategory.reset();
    announce();
}

void CatalogPageLoader::clearAds() {
    m_posterAds.clear();
    m_bannerAds.clear();
    m_grid.setPosterAds({});
    announce();
}

void CatalogPageLoader::followSource() {
    m_grid.setPortrait(portraitSource());
}

void CatalogPageLoader::showKeptIndex() {
    if (!m_services || !m_videos.isEmpty())
        return;
    // Before start-up has read the source table, the selection is only the stored one.
    const std::optional<QString> source = m_services->endpoints().selectedSourceId()
                                              ? m_services->endpoints().selectedSourceId()
                                              : read(m_services->preferences(), settings::kSelectedSource);
    if (!source)
        return;
    std::optional<QList<VideoSummary>> videos = m_services->indexPages().load(*source);
    if (!videos || videos->isEmpty())
        return;
    m_keptPageSource = source;
    m_videos = std::move(*videos);
    m_activeCategory.reset();
    m_page = 1;
    m_pageCount = 0;
    m_total = 0;
    m_grid.setPortrait(isPortraitSource(*source));
    selectPageAds(true);
    // The ad store starts after the titles show: a source that had an ad pack last time gets the
    // room of its ads kept, as on a first start, so that no title moves when they come.
    const std::optional<QString> adToken = read(m_services->preferences(), settings::kAdToken.at(*source));
    if (m_posterAds.isEmpty() && adToken && !adToken->trimmed().isEmpty()) {
        m_awaitingAds = true;
        m_grid.setPosterAds(VideoGridModel::reservedPosterAds());
    }
    m_grid.setVideos(m_videos);
    announce();
}

// ---- operations the view calls ----

void CatalogPageLoader::gotoPage(int page) {
    if (m_services)
        runDetached(loadPage(page), "loading a page");
}

void CatalogPageLoader::openGridEntry(int row) {
    const QList<GridEntry>& entries = m_grid.entries();
    if (row < 0 || row >= entries.size())
        return;
    if (const VideoSummary* video = std::get_if<VideoSummary>(&entries[row]))
        Q_EMIT titleOpened(*video);
}

// ---- the steps ----

QCoro::Task<void> CatalogPageLoader::loadIndex(bool resetLoading) {
    QPointer<CatalogPageLoader> self(this);
    if (resetLoading)
        beginLoading();
    // The page is kept for the source it was asked of, whatever is selected when it arrives.
    const std::optional<QString> source = m_services->endpoints().selectedSourceId();
    try {
        QList<VideoSummary> videos = co_await m_services->api().index();
        if (!self)
            co_return;
        if (source)
            runDetached(m_services->indexPages().store(*source, videos), "keeping the index page");
        m_keptPageSource.reset();
        m_videos = std::move(videos);
        m_activeCategory.reset();
        m_page = 1;
        m_pageCount = 0;
        m_total = 0;
        selectPageAds(true);
        m_grid.setVideos(m_videos);
        announce();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        setError(errorText(error));
    }
    if (resetLoading)
        setLoading(false);
}

QCoro::Task<void> CatalogPageLoader::reloadCategories() {
    QPointer<CatalogPageLoader> self(this);
    try {
        QList<VideoCategory> categories = co_await m_services->api().categories();
        if (!self)
            co_return;
        m_categoryItems = std::move(categories);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        qCInfo(lcCatalog) << "categories failed:" << error.what();
        m_categoryItems.clear();
    }
}

QCoro::Task<void> CatalogPageLoader::loadCategory(QString name, int page) {
    QPointer<CatalogPageLoader> self(this);
    m_loading = true;
    m_error.reset();
    m_activeCategory = name;
    // What is on its way is a category's page, not a fresher index page.
    m_keptPageSource.reset();
    announce();
    try {
        const VideoPage result = co_await m_services->api().listPage(page, {}, name);
        if (!self)
            co_return;
        m_videos = result.list;
        m_page = int(result.page);
        m_pageCount = int(result.pageCount);
        m_total = int(result.total);
        selectPageAds(true);
        m_grid.setVideos(m_videos);
        announce();
        Q_EMIT scrollToTopRequested();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        m_error = errorText(error);
    }
    setLoading(false);
}

QCoro::Task<void> CatalogPageLoader::loadPage(int page) {
    if (page < 1 || (m_pageCount > 0 && page > m_pageCount) || !m_activeCategory)
        co_return;
    co_await loadCategory(*m_activeCategory, page);
}

void CatalogPageLoader::selectPageAds(bool reset) {
    if (!m_services)
        return;
    if (reset) {
        m_posterAds.clear();
        m_bannerAds.clear();
    }
    fillPageAds(m_services->ads(), portraitSource(), m_posterAds, m_bannerAds);
    m_awaitingAds = m_services->ads().isFetchingFirstPack();
    // The cells the first pack's poster ads will take are kept empty meanwhile, so that the ads
    // replace them instead of pushing the titles along.
    m_grid.setPosterAds(m_posterAds.isEmpty() && m_awaitingAds ? VideoGridModel::reservedPosterAds()
                                                               : m_posterAds);
}

void CatalogPageLoader::onSelectedSourceChanged() {
    // No selection yet (a table still being scanned) says nothing against the kept page.
    const std::optional<QString> selected = m_services->endpoints().selectedSourceId();
    if (m_keptPageSource && selected && selected != m_keptPageSource)
        clearPage();
}

void CatalogPageLoader::onAdsChanged() {
    const qsizetype posters = m_posterAds.size();
    const qsizetype banners = m_bannerAds.size();
    const bool awaiting = m_awaitingAds;
    selectPageAds(false);
    if (posters != m_posterAds.size() || banners != m_bannerAds.size() || awaiting != m_awaitingAds)
        announce();
}

} // namespace quenna
