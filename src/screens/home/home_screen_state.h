#pragma once
// What the home screen shows and the operations that fill it: the start-up sequence, the content
// source and its node, the index and category pages with their ads, the version check with its
// required-update dialog, and where the user is in the frame. The view next to it only lays out.

#include "core/errors.h"
#include "core/property_notifier.h"
#include "models/ad_item.h"
#include "models/api_node.h"
#include "models/runtime_client_config.h"
#include "models/version_check_result.h"
#include "models/video_category.h"
#include "models/video_summary.h"
#include "screens/home/settings_state.h"
#include "views/components/choice_list_model.h"
#include "views/posters/video_grid_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class AppServices;

class HomeScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(quenna::VideoGridModel* grid READ grid CONSTANT)
    Q_PROPERTY(quenna::ChoiceListModel* nodeChoices READ nodeChoices CONSTANT)
    Q_PROPERTY(quenna::SettingsState* settings READ settings CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchExpanded READ searchExpanded NOTIFY searchExpandedChanged)
    Q_PROPERTY(QStringList categoryNames READ categoryNames NOTIFY categoryNamesChanged)
    Q_PROPERTY(QStringList sourceNames READ sourceNames NOTIFY sourceNamesChanged)
    Q_PROPERTY(int selectedSourceIndex READ selectedSourceIndex NOTIFY selectedSourceIndexChanged)
    Q_PROPERTY(QString selectedSourceId READ selectedSourceIdText NOTIFY selectedSourceIdChanged)
    Q_PROPERTY(bool portraitSource READ portraitSource NOTIFY portraitSourceChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(bool apiMismatch READ apiMismatch NOTIFY apiMismatchChanged)
    Q_PROPERTY(
        int mismatchClientApiVersion READ mismatchClientApiVersion NOTIFY mismatchClientApiVersionChanged)
    Q_PROPERTY(
        int mismatchServerApiVersion READ mismatchServerApiVersion NOTIFY mismatchServerApiVersionChanged)
    Q_PROPERTY(QString mismatchServerVersion READ mismatchServerVersion NOTIFY mismatchServerVersionChanged)
    Q_PROPERTY(QString activeCategory READ activeCategoryText NOTIFY activeCategoryChanged)
    Q_PROPERTY(bool hasActiveCategory READ hasActiveCategory NOTIFY hasActiveCategoryChanged)
    Q_PROPERTY(int destination READ destination NOTIFY destinationChanged)
    Q_PROPERTY(int narrowIndex READ narrowIndex NOTIFY narrowIndexChanged)
    Q_PROPERTY(int libraryRevision READ libraryRevision NOTIFY libraryRevisionChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY pageCountChanged)
    Q_PROPERTY(int total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool showBanners READ showBanners NOTIFY showBannersChanged)
    Q_PROPERTY(bool awaitingAds READ awaitingAds NOTIFY awaitingAdsChanged)
    Q_PROPERTY(QVariantList bannerAds READ bannerAdsVariant NOTIFY bannerAdsChanged)
    Q_PROPERTY(bool attention READ attention NOTIFY attentionChanged)
    Q_PROPERTY(bool serverChanged READ serverChanged NOTIFY serverChangedChanged)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY hasUpdateChanged)
    Q_PROPERTY(QStringList downloadPages READ downloadPages NOTIFY downloadPagesChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool settingsBusy READ settingsBusy NOTIFY settingsBusyChanged)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY versionLabelChanged)
    Q_PROPERTY(bool requiredUpdateOpen READ requiredUpdateOpen NOTIFY requiredUpdateOpenChanged)
    Q_PROPERTY(QString requiredUpdateBody READ requiredUpdateBody NOTIFY requiredUpdateBodyChanged)
    Q_PROPERTY(QString requiredUpdateAction READ requiredUpdateAction NOTIFY requiredUpdateActionChanged)
    Q_PROPERTY(bool requiredUpdateActionFilled READ requiredUpdateActionFilled NOTIFY
                   requiredUpdateActionFilledChanged)
    Q_PROPERTY(int nodeInitialChoice READ nodeInitialChoice NOTIFY nodeInitialChoiceChanged)

public:
    // Destinations of the frame.
    enum Destination { Home = 0, Categories = 1, Search = 2, Favorites = 3, History = 4, Settings = 5 };
    Q_ENUM(Destination)

    explicit HomeScreenState(QObject* parent = nullptr);
    ~HomeScreenState() override;

    AppServices* services() const;
    void setServices(AppServices* services);
    VideoGridModel* grid() { return &m_grid; }
    ChoiceListModel* nodeChoices() { return &m_nodeChoices; }
    SettingsState* settings() { return m_settings; }

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool searchExpanded() const { return m_searchExpanded; }
    const QList<VideoSummary>& videos() const { return m_videos; }
    QStringList categoryNames() const;
    QStringList sourceNames() const;
    int selectedSourceIndex() const;
    QString selectedSourceIdText() const;
    bool portraitSource() const;
    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool apiMismatch() const { return m_apiMismatch.has_value(); }
    int mismatchClientApiVersion() const { return m_apiMismatch ? m_apiMismatch->clientApiVersion() : 0; }
    int mismatchServerApiVersion() const { return m_apiMismatch ? m_apiMismatch->serverApiVersion() : 0; }
    QString mismatchServerVersion() const;
    const std::optional<QString>& activeCategory() const { return m_activeCategory; }
    QString activeCategoryText() const { return m_activeCategory.value_or(QString()); }
    bool hasActiveCategory() const { return m_activeCategory.has_value(); }
    int destination() const { return m_destination; }
    // The bottom bar has no search or history entry: history shows "首页" highlighted.
    int narrowIndex() const { return narrowIndexFor(m_destination); }
    int libraryRevision() const { return m_libraryRevision; }
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int total() const { return m_total; }
    const std::optional<QString>& manualNode() const { return m_manualNode; }
    const QList<AdItem>& posterAds() const { return m_posterAds; }
    const QList<AdItem>& bannerAds() const { return m_bannerAds; }
    QVariantList bannerAdsVariant() const;
    // The banner pair needs at least one title under it.
    // While the first pack of the source is on its way, the banners' room is kept, so that the
    // titles shown do not move down when the pack arrives.
    bool showBanners() const { return !m_videos.isEmpty() && (!m_bannerAds.isEmpty() || m_awaitingAds); }
    bool awaitingAds() const { return m_awaitingAds; }
    const std::optional<RuntimeClientConfig>& runtimeConfig() const { return m_runtimeConfig; }
    const std::optional<UpdateInfo>& updateInfo() const { return m_updateInfo; }
    bool hasUpdate() const { return m_updateInfo.has_value(); }
    bool serverChanged() const { return m_serverChanged; }
    bool attention() const { return m_serverChanged || m_updateInfo.has_value(); }
    QStringList downloadPages() const { return m_downloadPages; }
    QString statusText() const { return m_statusText; }
    bool settingsBusy() const { return m_settingsBusy; }
    QString versionLabel() const { return m_versionLabel; }
    bool requiredUpdateOpen() const { return m_requiredUpdate.has_value(); }
    QString requiredUpdateBody() const;
    QString requiredUpdateAction() const;
    bool requiredUpdateActionFilled() const { return requiredUpdateAction() != u"知道了"; }
    int nodeInitialChoice() const { return m_nodeInitialChoice; }

    void classBegin() override {}
    // Starts the start-up sequence: nothing touches the network before the screen exists, nor
    // before its window has shown its first frame.
    void componentComplete() override;

    // The bottom bar's index for a destination, and the destination for a bar index.
    static int narrowIndexFor(int destination);
    static int destinationForNarrowIndex(int index);
    // "自动" first, then "节点 N" with the measured latency; the initial choice is the pinned node's
    // position among them, or automatic.
    static QList<ChoiceListModel::Choice> nodeDialogChoices(const QList<ApiNode>& candidates);
    static int nodeDialogInitialChoice(const QList<ApiNode>& candidates,
                                       const std::optional<QString>& manualNode);
    // The required-update dialog's body lines.
    static QString requiredUpdateText(const UpdateInfo& update);
    // Its one action: "打开下载页" when a download page or address is known, else "知道了".
    static QString requiredUpdateActionText(const QStringList& downloadPages, const UpdateInfo& update);

    // Operations the view calls.
    Q_INVOKABLE void bootstrap();
    Q_INVOKABLE void changeSourceAt(int index);
    Q_INVOKABLE void changeSource(const QString& sourceId);
    // The logo: back to the home destination and reload the index page.
    Q_INVOKABLE void goHome();
    // "返回首页": clears the search text and reloads the index page.
    Q_INVOKABLE void backToIndex();
    Q_INVOKABLE void openCategory(const QString& name);
    Q_INVOKABLE void gotoPage(int page);
    Q_INVOKABLE void openGridEntry(int row);
    Q_INVOKABLE void openDetail(const quenna::VideoSummary& video, int initialEpisode = 0);
    // Called when a detail screen opened from here was closed: the library panes reload.
    Q_INVOKABLE void detailClosed();
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void selectWideDestination(int index);
    Q_INVOKABLE void selectNarrowDestination(int index);
    Q_INVOKABLE void globalNavigate(int destination);
    Q_INVOKABLE void openSettings();
    // Fills the node dialog's rows and initial choice; false while loading (no dialog then).
    Q_INVOKABLE bool prepareNodeDialog();
    // The node dialog closed with a value: pins it unless it is the initial choice.
    Q_INVOKABLE void chooseNode(int value);
    Q_INVOKABLE void openExternal(const QString& address);
    Q_INVOKABLE void closeRequiredUpdate();
    // The field gained or lost focus in a window of the given width.
    Q_INVOKABLE void searchFocusChanged(bool focused, double windowWidth);
    // The clear button: empties the text and narrows the field unless it has focus.
    Q_INVOKABLE void clearSearch(bool fieldHasFocus);

    // The steps behind the operations, awaited by tests.
    QCoro::Task<void> _bootstrap();
    QCoro::Task<void> _changeSource(std::optional<QString> sourceId);
    QCoro::Task<void> _loadIndex(bool resetLoading = true);
    QCoro::Task<void> _reloadCategories();
    QCoro::Task<void> _loadCategory(QString name, int page = 1);
    QCoro::Task<void> _gotoPage(int page);
    QCoro::Task<void> _checkVersions();
    QCoro::Task<void> _selectNode(int index);
    void _selectPageAds(bool reset = false);
    void _onAdsChanged();

    // The settings destination's work drives the status line and its busy flag.
    void setSettingsStatus(bool busy, const QString& text);

Q_SIGNALS:
    void servicesChanged();
    void searchTextChanged();
    void searchExpandedChanged();
    void categoryNamesChanged();
    void sourceNamesChanged();
    void selectedSourceIndexChanged();
    void selectedSourceIdChanged();
    void portraitSourceChanged();
    void loadingChanged();
    void errorChanged();
    void hasErrorChanged();
    void apiMismatchChanged();
    void mismatchClientApiVersionChanged();
    void mismatchServerApiVersionChanged();
    void mismatchServerVersionChanged();
    void activeCategoryChanged();
    void hasActiveCategoryChanged();
    void destinationChanged();
    void narrowIndexChanged();
    void libraryRevisionChanged();
    void pageChanged();
    void pageCountChanged();
    void totalChanged();
    void showBannersChanged();
    void awaitingAdsChanged();
    void bannerAdsChanged();
    void attentionChanged();
    void serverChangedChanged();
    void hasUpdateChanged();
    void downloadPagesChanged();
    void statusTextChanged();
    void settingsBusyChanged();
    void versionLabelChanged();
    void requiredUpdateOpenChanged();
    void requiredUpdateBodyChanged();
    void requiredUpdateActionChanged();
    void requiredUpdateActionFilledChanged();
    void nodeInitialChoiceChanged();
    // The view pushes the search screen with this keyword and takes focus off the field.
    void searchRequested(const QString& keyword);
    // The view pushes a detail screen; it calls detailClosed() when that screen is gone.
    void detailRequested(const quenna::VideoSummary& video, int initialEpisode);
    // The view closes every screen above the home screen.
    void closeScreensRequested();
    // The grid scrolls back to its top after a category page arrived.
    void scrollToTopRequested();
    void requiredUpdateClosed();

private:
    void setLoading(bool loading);
    // Signals the properties that moved, here and in the settings that derive from this state.
    void announce();
    void subscribe();
    QString packageVersion() const;

    QPointer<AppServices> m_services;
    VideoGridModel m_grid;
    ChoiceListModel m_nodeChoices;
    SettingsState* m_settings = nullptr; // a child: it goes with this object
    PropertyNotifier m_notifier;
    bool m_started = false;

    QString m_searchText;
    bool m_searchExpanded = false;
    QList<VideoSummary> m_videos;
    QList<VideoCategory> m_categoryItems;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::optional<ApiVersionMismatchException> m_apiMismatch;
    std::optional<QString> m_activeCategory;
    int m_destination = Home;
    int m_libraryRevision = 0;
    int m_page = 1;
    int m_pageCount = 0;
    int m_total = 0;
    std::optional<QString> m_manualNode;
    QList<AdItem> m_posterAds;
    QList<AdItem> m_bannerAds;
    bool m_awaitingAds = false;
    std::optional<RuntimeClientConfig> m_runtimeConfig;
    std::optional<UpdateInfo> m_updateInfo;
    bool m_serverChanged = false;
    QStringList m_downloadPages;
    QString m_statusText = QStringLiteral("服务正常");
    bool m_settingsBusy = false;
    QString m_versionLabel = QStringLiteral("Quenna");
    std::optional<UpdateInfo> m_requiredUpdate;
    int m_nodeInitialChoice = -1;
};

} // namespace quenna
