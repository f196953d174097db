#pragma once
// What the search screen shows and the operations behind it: one source's catalog searched page by
// page for a keyword, with the page's banner and poster ads. The view next to it only lays out.

#include "core/detached_task.h"
#include "core/property_notifier.h"
#include "models/ad_item.h"
#include "models/video_summary.h"
#include "screens/search/search_query_state.h"
#include "views/posters/video_grid_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AppServices;

class SearchScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The home screen's search text; read once, when the screen starts.
    Q_PROPERTY(QString initialKeyword READ initialKeyword WRITE setInitialKeyword NOTIFY servicesChanged)
    Q_PROPERTY(quenna::VideoGridModel* grid READ grid CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString keyword READ keyword NOTIFY keywordChanged)
    Q_PROPERTY(QString headerText READ headerText NOTIFY headerTextChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(bool showBanners READ showBanners NOTIFY showBannersChanged)
    Q_PROPERTY(QVariantList bannerAds READ bannerAdsVariant NOTIFY bannerAdsChanged)
    // What the grid's room says when it has no titles to show (Empty::None while it has some, is
    // loading or shows a failure), and what to do about it.
    Q_PROPERTY(Empty empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY emptyHintChanged)

public:
    enum class Empty { None, NoKeyword, NoResults };
    Q_ENUM(Empty)

    static constexpr int kMaxPages = 20;
    static constexpr int kMaxTotal = 1100;

    explicit SearchScreenState(QObject* parent = nullptr);
    ~SearchScreenState() override;

    AppServices* services() const;
    void setServices(AppServices* services);
    QString initialKeyword() const { return m_initialKeyword; }
    void setInitialKeyword(const QString& keyword);
    VideoGridModel* grid() { return &m_grid; }

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    const SearchQueryState& query() const { return m_query; }
    QString keyword() const { return m_query.keyword; }
    const QList<VideoSummary>& results() const { return m_results; }
    int page() const { return m_query.page; }
    int pageCount() const { return m_pageCount; }
    int total() const { return m_total; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    const QList<AdItem>& posterAds() const { return m_posterAds; }
    const QList<AdItem>& bannerAds() const { return m_bannerAds; }
    QVariantList bannerAdsVariant() const;
    // Banners need a keyword and at least one result under them.
    bool showBanners() const;
    // The source's name, or "当前数据源" when the searched source is not in the table.
    QString sourceName() const;
    bool portraitSource() const;
    // "“keyword” · source · N 条结果", or "输入关键词搜索 · source" before the first search.
    QString headerText() const;
    Empty empty() const;
    QString emptyText() const;
    QString emptyHint() const;

    void classBegin() override {}
    // Takes the query's source and keyword and, with a keyword, starts loading its first page.
    void componentComplete() override;

    // Operations the view calls.
    Q_INVOKABLE void submit() { runDetached(runSearch(), "searching"); }
    Q_INVOKABLE void gotoPage(int page) { runDetached(turnToPage(page), "loading a page"); }
    // "重试": the query's page again.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openGridEntry(int row);

    // The operations above as tasks that end when the page they asked for is shown (or has failed).
    // loadPage loads the query's keyword at page (the query's own page when none is given), clamped
    // to 1..kMaxPages, without the checks of turnToPage.
    QCoro::Task<void> loadPage(std::optional<int> page = std::nullopt);
    // The field's keyword from page 1; nothing while a page loads or for an empty field.
    QCoro::Task<void> runSearch();
    // Nothing while a page loads or for a page outside 1..pageCount.
    QCoro::Task<void> turnToPage(int page);

Q_SIGNALS:
    void servicesChanged();
    void keywordChanged();
    void headerTextChanged();
    void pageChanged();
    void pageCountChanged();
    void totalChanged();
    void loadingChanged();
    void errorChanged();
    void hasErrorChanged();
    void showBannersChanged();
    void bannerAdsChanged();
    void emptyChanged();
    void emptyTextChanged();
    void emptyHintChanged();
    void searchTextChanged();
    // The view opens a detail screen for this title over the search screen.
    void detailRequested(const quenna::VideoSummary& video);
    // A page arrived: the grid goes back to its top.
    void scrollToTopRequested();

private:
    void selectPageAds(bool reset = false);
    void onAdsChanged();

    QPointer<AppServices> m_services;
    VideoGridModel m_grid;
    bool m_started = false;
    QString m_initialKeyword;

    QString m_searchText;
    SearchQueryState m_query;
    QList<VideoSummary> m_results;
    int m_pageCount = 0;
    int m_total = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<AdItem> m_posterAds;
    QList<AdItem> m_bannerAds;
    // Announces each property whose value moved, by its own signal.
    PropertyNotifier m_notifier;
};

} // namespace quenna
