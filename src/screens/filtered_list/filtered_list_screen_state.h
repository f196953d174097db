#pragma once
// What the filtered list shows and the operations behind it: the selected source's catalog narrowed
// to one area, class or year, page by page, with the page's banner and poster ads. A title opened
// from here may come back with another filter, which this list then switches to in place.

#include "core/detached_task.h"
#include "core/property_notifier.h"
#include "models/ad_item.h"
#include "models/video_summary.h"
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

class FilteredListScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    // The filter the screen opens with ("area", "class" or "year" and a value); afterwards it
    // changes only through applyFilter.
    Q_PROPERTY(QString filterKind READ filterKind WRITE setFilterKind NOTIFY filterKindChanged)
    Q_PROPERTY(QString filterValue READ filterValue WRITE setFilterValue NOTIFY filterValueChanged)
    Q_PROPERTY(quenna::VideoGridModel* grid READ grid CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // Whether a filter is in force; removing it leaves the whole catalog in the same list.
    Q_PROPERTY(bool filtered READ filtered NOTIFY filteredChanged)
    // Under "暂无内容": what the user can do about an empty list.
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY emptyHintChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY totalTextChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(int body READ body NOTIFY bodyChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(bool showBanners READ showBanners NOTIFY showBannersChanged)
    Q_PROPERTY(QVariantList bannerAds READ bannerAdsVariant NOTIFY bannerAdsChanged)
    Q_PROPERTY(QString bannerPlacement READ bannerPlacement NOTIFY bannerPlacementChanged)
    Q_PROPERTY(QString posterPlacement READ posterPlacement NOTIFY posterPlacementChanged)

public:
    // What fills the screen below its top bar.
    enum Body { Spinner = 0, ErrorText = 1, List = 2 };
    Q_ENUM(Body)

    explicit FilteredListScreenState(QObject* parent = nullptr);
    ~FilteredListScreenState() override;

    AppServices* services() const;
    void setServices(AppServices* services);
    QString filterKind() const { return m_filterKind; }
    void setFilterKind(const QString& kind);
    QString filterValue() const { return m_filterValue; }
    void setFilterValue(const QString& value);
    VideoGridModel* grid() { return &m_grid; }

    // "地区", "分类", "年份", else "筛选".
    static QString kindLabel(const QString& kind);
    // "地区 · 日本", or "全部视频" once the filter is removed.
    QString title() const;
    bool filtered() const { return !m_filterKind.isEmpty(); }
    QString emptyHint() const {
        return filtered() ? QStringLiteral("这个筛选下还没有视频，去掉筛选看看全部")
                          : QStringLiteral("这个数据源还没有视频");
    }
    // "123 条"
    QString totalText() const { return QString::number(m_total) + QStringLiteral(" 条"); }
    const QList<VideoSummary>& videos() const { return m_videos; }
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int total() const { return m_total; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    int loadSerial() const { return m_loadSerial; }
    // The spinner while the first titles load, the error text when a load failed with nothing
    // shown, otherwise the list (which says "暂无内容" when it is empty).
    int body() const;
    bool empty() const { return m_videos.isEmpty(); }
    const QList<AdItem>& posterAds() const { return m_posterAds; }
    const QList<AdItem>& bannerAds() const { return m_bannerAds; }
    QVariantList bannerAdsVariant() const;
    bool showBanners() const { return !m_bannerAds.isEmpty(); }
    QString bannerPlacement() const {
        return QStringLiteral("client://filter/") + placementKind() + QStringLiteral("/banner");
    }
    QString posterPlacement() const {
        return QStringLiteral("client://filter/") + placementKind() + QStringLiteral("/poster-c");
    }
    bool portraitSource() const;

    void classBegin() override {}
    // Follows the ad store and starts loading the first page.
    void componentComplete() override;

    // Operations the view calls.
    Q_INVOKABLE void gotoPage(int page) { runDetached(loadPage(page), "loading a page"); }
    // A filter handed back by a detail screen opened from here.
    Q_INVOKABLE void applyFilter(const QString& kind, const QString& value) {
        runDetached(switchFilter(kind, value), "applying a filter");
    }
    Q_INVOKABLE void openGridEntry(int row);
    // The filter's ✕: the same list, page 1, over the whole catalog. Removing it rather than going
    // back keeps the user where they are with more to choose from; back still leads to where the
    // list was opened from.
    Q_INVOKABLE void clearFilter() { runDetached(removeFilter(), "removing the filter"); }

    // The operations above as tasks that end when the list they asked for is shown (or has failed).
    // The page is asked for as given; a later load overtakes it.
    QCoro::Task<void> loadPage(int page = 1);
    // Trimmed; a kind other than "area", "class" and "year" or an empty value is ignored.
    QCoro::Task<void> switchFilter(QString kind, QString value);
    QCoro::Task<void> removeFilter();

Q_SIGNALS:
    void servicesChanged();
    void filterKindChanged();
    void filterValueChanged();
    void titleChanged();
    void filteredChanged();
    void emptyHintChanged();
    void totalTextChanged();
    void pageChanged();
    void pageCountChanged();
    void totalChanged();
    void loadingChanged();
    void errorChanged();
    void bodyChanged();
    void emptyChanged();
    void showBannersChanged();
    void bannerAdsChanged();
    void bannerPlacementChanged();
    void posterPlacementChanged();
    // The view opens a detail screen for this title, which may hand a filter back.
    void detailRequested(const quenna::VideoSummary& video);
    // A page arrived or the filter changed: the list goes back to its top.
    void scrollToTopRequested();

private:
    void selectAds(bool reset = false);
    void onAdsChanged();
    QString placementKind() const { return filtered() ? m_filterKind : QStringLiteral("all"); }
    // Starts the list again at page 1 under the given filter (empty: none).
    QCoro::Task<void> restart(QString kind, QString value);

    QPointer<AppServices> m_services;
    VideoGridModel m_grid;
    bool m_started = false;

    QString m_filterKind;
    QString m_filterValue;
    QList<VideoSummary> m_videos;
    QList<AdItem> m_posterAds;
    QList<AdItem> m_bannerAds;
    int m_page = 1;
    int m_pageCount = 0;
    int m_total = 0;
    bool m_loading = true;
    std::optional<QString> m_error;
    // Loads started so far; a load applies its outcome only while it is the latest.
    int m_loadSerial = 0;
    // Announces each property whose value moved, by its own signal.
    PropertyNotifier m_notifier;
};

} // namespace quenna
