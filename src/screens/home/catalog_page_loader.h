#pragma once
// The home destination's page of titles: the index page or a page of a category, the categories
// to choose from, paging, the grid with the page's poster ads and the banner pair above it, and
// whether the screen is loading or its last load failed. Other parts of the home screen hold the
// loading state while their own work (start-up, a source or node change) refills the page. Every
// index page loaded is kept for its source, and a repeat start shows the kept one at once while
// the fresh one is on its way.

#include "core/property_notifier.h"
#include "models/ad_item.h"
#include "models/video_category.h"
#include "models/video_summary.h"
#include "views/posters/video_grid_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AppServices;

class CatalogPageLoader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The catalog page belongs to the home screen's state")
    Q_PROPERTY(quenna::VideoGridModel* grid READ grid CONSTANT)
    Q_PROPERTY(QStringList categoryNames READ categoryNames NOTIFY categoryNamesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(QString activeCategory READ activeCategoryText NOTIFY activeCategoryChanged)
    Q_PROPERTY(bool hasActiveCategory READ hasActiveCategory NOTIFY hasActiveCategoryChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool showBanners READ showBanners NOTIFY showBannersChanged)
    Q_PROPERTY(bool awaitingAds READ awaitingAds NOTIFY awaitingAdsChanged)
    Q_PROPERTY(QVariantList bannerAds READ bannerAdsVariant NOTIFY bannerAdsChanged)

public:
    explicit CatalogPageLoader(QObject* parent = nullptr);

    // The services it loads from; set once, before anything loads.
    void setServices(AppServices* services);
    // Picks the page's ads again whenever the ad store changes. Once only.
    void subscribe();

    // Sources whose posters are portrait: their grid has portrait cells and no poster ads.
    static bool isPortraitSource(const QString& sourceId);
    // The selected source's posters are portrait.
    bool portraitSource() const;

    VideoGridModel* grid() { return &m_grid; }
    const QList<VideoSummary>& videos() const { return m_videos; }
    QStringList categoryNames() const;
    bool loading() const { return m_loading; }
    // The titles shown are the source's kept index page and the fresh one is on its way.
    bool refreshing() const { return m_loading && m_keptPageSource.has_value(); }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    const std::optional<QString>& activeCategory() const { return m_activeCategory; }
    QString activeCategoryText() const { return m_activeCategory.value_or(QString()); }
    bool hasActiveCategory() const { return m_activeCategory.has_value(); }
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int total() const { return m_total; }
    const QList<AdItem>& posterAds() const { return m_posterAds; }
    const QList<AdItem>& bannerAds() const { return m_bannerAds; }
    QVariantList bannerAdsVariant() const;
    // The banner pair needs at least one title under it.
    // While the first pack of the source is on its way, the banners' room is kept, so that the
    // titles shown do not move down when the pack arrives.
    bool showBanners() const { return !m_videos.isEmpty() && (!m_bannerAds.isEmpty() || m_awaitingAds); }
    bool awaitingAds() const { return m_awaitingAds; }

    // What the other parts of the screen do to the page while their work runs.
    void setLoading(bool loading);
    // Loading, with the last failure forgotten.
    void beginLoading();
    void setError(const QString& text);
    void clearError();
    // Another source: no titles and no category until its index page arrives.
    void clearPage();
    // Another source: the ads picked for the last one go.
    void clearAds();
    // The grid takes the cell shape of the selected source.
    void followSource();
    // Before start-up's first request: the index page kept for the selected source, if any, so that
    // the first frame has titles. Reads one small local file; a page that cannot be read is none.
    void showKeptIndex();

    // Operations the view calls.
    Q_INVOKABLE void gotoPage(int page);
    Q_INVOKABLE void openGridEntry(int row);

    // The loads behind the operations, which the other parts of the screen await in their own
    // sequences. Without resetLoading, the caller holds the loading state.
    QCoro::Task<void> loadIndex(bool resetLoading = true);
    QCoro::Task<void> reloadCategories();
    QCoro::Task<void> loadCategory(QString name, int page = 1);
    // A page of the active category; nothing outside its pages, nor on the index page.
    QCoro::Task<void> loadPage(int page);
    // Fills the page's empty ad placements from the ad store; reset empties them first.
    void selectPageAds(bool reset = false);

Q_SIGNALS:
    void categoryNamesChanged();
    void loadingChanged();
    void refreshingChanged();
    void errorChanged();
    void hasErrorChanged();
    void activeCategoryChanged();
    void hasActiveCategoryChanged();
    void pageChanged();
    void pageCountChanged();
    void totalChanged();
    void showBannersChanged();
    void awaitingAdsChanged();
    void bannerAdsChanged();
    // The grid scrolls back to its top after a category page arrived.
    void scrollToTopRequested();
    // A title of the grid was activated.
    void titleOpened(const quenna::VideoSummary& video);

private:
    void announce() { m_notifier.announce(); }
    void onAdsChanged();
    void onSelectedSourceChanged();

    QPointer<AppServices> m_services;
    VideoGridModel m_grid;
    PropertyNotifier m_notifier;
    bool m_subscribed = false;

    QList<VideoSummary> m_videos;
    QList<VideoCategory> m_categoryItems;
    bool m_loading = true;
    // The source whose kept index page is shown, until a page comes from the server.
    std::optional<QString> m_keptPageSource;
    std::optional<QString> m_error;
    std::optional<QString> m_activeCategory;
    int m_page = 1;
    int m_pageCount = 0;
    int m_total = 0;
    QList<AdItem> m_posterAds;
    QList<AdItem> m_bannerAds;
    bool m_awaitingAds = false;
};

} // namespace quenna
