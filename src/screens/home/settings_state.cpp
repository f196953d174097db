/*
 * Holds what the settings destination shows and carries out what its tiles and panels ask for.
 * Texts and tile states are derived from the start-up part's configuration and update information,
 * while the playback switches are cached from the store until their change signals arrive. A tile
 * press passes through openTile(), which acts at once or asks the view for a panel; the longer
 * jobs are coroutines run detached. Cleaning and discovery share the start-up part's busy state,
 * and an import of a recovery code has its own.
 */
#include "screens/home/settings_state.h"

#include "app/app_services.h"
#include "app/streaming_app.h"
#include "core/detached_task.h"
#include "platform/media_session.h"
#include "platform/mpv_player.h"
#include "platform/package_info.h"
#include "platform/paths.h"
#include "screens/home/home_screen_state.h"
#include "services/cache_maintenance_service.h"
#include "services/endpoint_manager.h"
#include "services/playback_preferences.h"
#include "services/user_settings.h"

#include <QDir>
#include <QLoggingCategory>
#include <array>

namespace quenna {

namespace {
Q_LOGGING_CATEGORY(lcSettings, "quenna.settings", QtWarningMsg)

struct TileText {
    // The rows below become tiles in the same order, and refreshTiles() then indexes them with
    // enumerators such as Discover and Pages. Moving a row without its enumerator would put a
    // state on the wrong tile.
    const char16_t* label;
    const char16_t* icon;
};

// Icons are ligature names of the Material Icons font.
constexpr std::array<TileText, SettingsState::TileCount> kTiles{{
    {u"恢复服务", u"key"},
    {u"查找可用服务", u"search"},
    {u"技术支持", u"support_agent"},
    {u"发布页", u"public"},
    {u"清理缓存", u"cleaning_services"},
    {u"外观设置", u"palette"},
    {u"客户端更新", u"system_update"},
    {u"关于应用", u"info"},
    {u"更多", u"more_horiz"},
}};

// The mode is the name looked up through StreamingApp::themeModeFromName(); the label and the icon
// are only for display.
struct AppearanceChoice {
    const char16_t* mode;
    const char16_t* label;
    const char16_t* icon;
};

// The position is the shared key: index 1 is "dark" in the modes, labels and icons alike, and is
// what chooseAppearance() receives. Each mode has to be a name themeModeFromName() knows, since
// applyAppearance() dereferences its result.
constexpr std::array<AppearanceChoice, 3> kAppearance{{
    {u"system", u"跟随系统", u"brightness_auto"},
    {u"dark", u"深色模式", u"dark_mode"},
    {u"light", u"浅色模式", u"light_mode"},
}};

const QString kRecoveryFailed = QStringLiteral("恢复失败，请检查恢复码");
} // namespace

// The home state is both parent and data source. Its start-up part must already exist, because
// refreshTiles() reads it here. Services may be set before or after this point: the direct call to
// watchSettings() covers the first case, the connection the second.
SettingsState::SettingsState(HomeScreenState& home)
    : QObject(&home)
    , m_home(home)
    , m_notifier(*this, {"supportAddress", "pageLabels", "downloadButtonLabels", "downloadPagesMissingText",
                         "updateHeading", "updateText", "aboutTitle", "updateVersionLine", "recoveryText",
                         "recoveryBusy", "recoveryError", "recoveryButtonText", "autoPlayNext",
                         "hardwareDecoding"}) {
    refreshTiles();
    m_notifier.start();
    connect(&m_home, &HomeScreenState::servicesChanged, this, &SettingsState::watchSettings);
    watchSettings();
}

void SettingsState::watchSettings() {
    // Connections to the former services' settings go first, and the cached values with them, so
    // that a switch is not answered from a store no longer in use.
    for (const auto& connection : m_settingsWatch)
        disconnect(connection);
    m_settingsWatch.clear();
    m_autoPlayNext.reset();
    m_hardwareDecoding.reset();
    AppServices* services = m_home.services();
    if (!services)
        return;
    UserSettings& settings = services->playback().settings();
    m_settingsWatch << connect(&settings, &UserSettings::autoPlayNextChanged, this, [this] {
        // The cache is emptied before the announcement, so that a property read it causes goes
        // back to the store.
        m_autoPlayNext.reset();
        m_notifier.announce();
    });
    m_settingsWatch << connect(&settings, &UserSettings::hardwareDecodingChanged, this, [this] {
        m_hardwareDecoding.reset();
        m_notifier.announce();
        // The about panel names the decoding asked for.
        Q_EMIT aboutDetailsChanged();
    });
}

// Returns the cached value or fills the cache through the given getter. Without services the
// answer is false but is not cached, so the stored value is still read once services exist.
bool SettingsState::storedSwitch(std::optional<bool>& cache,
                                 bool (PlaybackPreferences::*read)() const) const {
    // Read from the store once: the notifier reads every property each time the home state moves.
    if (cache)
        return *cache;
    AppServices* services = m_home.services();
    if (!services)
        return false;
    try {
        cache = (services->playback().*read)();
    } catch (const std::exception& error) {
        qCWarning(lcSettings) << "reading a playback setting failed:" << error.what();
        // The failure is cached as false, so the store is not asked, nor the warning logged, again
        // at every property read. A change signal or new services empties the cache and allows
        // another attempt.
        cache = false;
    }
    return *cache;
}

void SettingsState::storeSwitch(std::optional<bool>& cache, void (PlaybackPreferences::*write)(bool),
                                bool on) {
    AppServices* services = m_home.services();
    if (!services)
        return;
    try {
        (services->playback().*write)(on);
        // Assigned after the write: should the write raise the change signal, its handler empties
        // the cache and this line fills it again. When the write throws, the line is skipped and
        // the former value stays.
        cache = on;
    } catch (const std::exception& error) {
        qCWarning(lcSettings) << "storing a playback setting failed:" << error.what();
    }
    m_notifier.announce();
}

bool SettingsState::autoPlayNext() const {
    return storedSwitch(m_autoPlayNext, &PlaybackPreferences::autoPlayNext);
}

void SettingsState::setAutoPlayNext(bool on) {
    // The comparison goes through the cached getter, so a view that writes back the value it has
    // just read causes no store write.
    if (on != autoPlayNext())
        storeSwitch(m_autoPlayNext, &PlaybackPreferences::setAutoPlayNext, on);
}

bool SettingsState::hardwareDecoding() const {
    return storedSwitch(m_hardwareDecoding, &PlaybackPreferences::hardwareDecoding);
}

void SettingsState::setHardwareDecoding(bool on) {
    if (on == hardwareDecoding())
        return;
    storeSwitch(m_hardwareDecoding, &PlaybackPreferences::setHardwareDecoding, on);
}

void SettingsState::announce() {
    // The tiles are a separate model that the notifier's property list does not cover, so they are
    // rebuilt here along with each announcement.
    refreshTiles();
    m_notifier.announce();
}

void SettingsState::refreshTiles() {
    QList<SettingsTileModel::Tile> tiles;
    for (const TileText& text : kTiles)
        tiles.append({QString::fromUtf16(text.label), QString::fromUtf16(text.icon)});
    // Tiles are built anew each time, so only departures from the defaults are set. While a
    // settings job is busy, discovery and cache cleaning are unavailable, and openTile() refuses
    // them on the same flag.
    const bool busy = m_home.startup()->settingsBusy();
    tiles[Discover].available = !busy;
    tiles[ClearCache].available = !busy;
    tiles[Support].available = !supportAddress().isEmpty();
    tiles[Pages].available = !pages().isEmpty();
    tiles[Update].attention = m_home.startup()->attention();
    m_tiles.setTiles(std::move(tiles));
}

QStringList SettingsState::appearanceModes() const {
    QStringList modes;
    for (const AppearanceChoice& choice : kAppearance)
        modes.append(QString::fromUtf16(choice.mode));
    return modes;
}

QStringList SettingsState::appearanceLabels() const {
    QStringList labels;
    for (const AppearanceChoice& choice : kAppearance)
        labels.append(QString::fromUtf16(choice.label));
    return labels;
}

QStringList SettingsState::appearanceIcons() const {
    QStringList icons;
    for (const AppearanceChoice& choice : kAppearance)
        icons.append(QString::fromUtf16(choice.icon));
    return icons;
}

// Finds the position of a stored mode name: "light" gives 2, and a name not in the table gives -1,
// which applyAppearance() would reject as an index.
int SettingsState::appearanceIndex(const QString& mode) {
    for (std::size_t i = 0; i < kAppearance.size(); ++i) {
        if (mode == QString::fromUtf16(kAppearance[i].mode))
            return int(i);
    }
    return -1;
}

// Trimmed, so an address made only of blanks counts as none and leaves the support tile
// unavailable, just as a configuration not yet read does.
QString SettingsState::supportAddress() const {
    return m_home.startup()->runtimeConfig() ? m_home.startup()->runtimeConfig()->support.trimmed()
                                             : QString();
}

QStringList SettingsState::pages() const {
    return m_home.startup()->runtimeConfig() ? m_home.startup()->runtimeConfig()->pages : QStringList();
}

QStringList SettingsState::downloadButtonLabels() const {
    return downloadPageLabels(m_home.startup()->downloadPages());
}

QString SettingsState::downloadPagesMissingText() const {
    return m_home.startup()->downloadPages().isEmpty() ? QStringLiteral("下载页配置异常") : QString();
}

QString SettingsState::updateHeading() const {
    return updateHeadingText(m_home.startup()->attention());
}

QString SettingsState::updateText() const {
    return updateBodyText(m_home.startup()->attention());
}

QString SettingsState::aboutTitle() const {
    return QStringLiteral("Quenna ") + PackageInfo::version();
}

QString SettingsState::updateVersionLine() const {
    return updateVersionText(m_home.startup()->updateInfo());
}

// Without services the list still has its lines: decoding reads as software and the decoder as not
// yet used. It is not among the notifier's properties; aboutDetailsChanged is emitted by hand when
// the panel opens or the decoding setting changes.
QStringList SettingsState::aboutDetails() const {
    AppServices* services = m_home.services();
    return aboutDetailLines(PackageInfo::buildNumber(), QString::fromLatin1(qVersion()),
                            MpvPlayer::engineVersion(), services && services->playback().hardwareDecoding(),
                            services ? services->mediaSession().lastDecoder() : QString());
}

QString SettingsState::dataFolder() const {
    AppServices* services = m_home.services();
    return services ? QDir::toNativeSeparators(services->paths().appDataDir()) : QString();
}

// With latest version " 1.3.0 " and current "1.2.0" the text is "新版本 1.3.0（当前 1.2.0）". A blank
// current version drops the bracketed part, and a blank latest version gives an empty text.
QString SettingsState::updateVersionText(const std::optional<UpdateInfo>& update) {
    if (!update || update->latestVersion.trimmed().isEmpty())
        return {};
    QString text = QStringLiteral("新版本 ") + update->latestVersion.trimmed();
    if (!update->currentVersion.trimmed().isEmpty())
        text += QStringLiteral("（当前 ") + update->currentVersion.trimmed() + u'）';
    return text;
}

QStringList SettingsState::aboutDetailLines(const QString& buildNumber, const QString& qtVersion,
                                            const QString& engineVersion, bool hardwareDecoding,
                                            const QString& lastDecoder) {
    const auto shown = [](const QString& value, const QString& missing) {
        return value.trimmed().isEmpty() ? missing : value.trimmed();
    };
    // The decoder line has three cases: an empty name means nothing has played yet, "no" is mpv's
    // name for software decoding, and another value such as "vaapi" is shown as "硬件解码（vaapi）". The
    // decoding line above it states the setting, so the two can differ.
    return {QStringLiteral("构建号：") + shown(buildNumber, QStringLiteral("未标注")),
            QStringLiteral("Qt：") + shown(qtVersion, QStringLiteral("未知")),
            QStringLiteral("libmpv：") + shown(engineVersion, QStringLiteral("未能加载")),
            QStringLiteral("解码方式：") + (hardwareDecoding
                                                ? QStringLiteral("硬件解码优先（不可用时使用软件解码）")
                                                : QStringLiteral("软件解码")),
            QStringLiteral("当前解码器：") + (lastDecoder.isEmpty() ? QStringLiteral("本次尚未播放")
                                              : lastDecoder == u"no"
                                                  ? QStringLiteral("软件解码（no）")
                                                  : QStringLiteral("硬件解码（%1）").arg(lastDecoder))};
}

void SettingsState::setRecoveryText(const QString& text) {
    if (text == m_recoveryText)
        return;
    m_recoveryText = text;
    announce();
}

QString SettingsState::recoveryButtonText() const {
    return m_recoveryBusy ? QStringLiteral("恢复中…") : QStringLiteral("恢复服务");
}

// Three pages give "打开下载页", "备用下载页 2" and "备用下载页 3". Labels keep the order of the pages, so a
// label's index is the one openDownloadPage() expects.
QStringList SettingsState::downloadPageLabels(const QStringList& pages) {
    QStringList labels;
    for (qsizetype i = 0; i < pages.size(); ++i)
        labels.append(i == 0 ? QStringLiteral("打开下载页")
                             : QStringLiteral("备用下载页 ") + QString::number(i + 1));
    return labels;
}

QStringList SettingsState::publicationPageLabels(const QStringList& pages) {
    QStringList labels;
    for (qsizetype i = 0; i < pages.size(); ++i)
        labels.append(QStringLiteral("网址") + QString::number(i + 1));
    return labels;
}

QString SettingsState::updateHeadingText(bool attention) {
    return attention ? QStringLiteral("有新版可用") : QStringLiteral("检查客户端下载");
}

QString SettingsState::updateBodyText(bool attention) {
    return attention ? QStringLiteral("建议下载新版。") : QStringLiteral("可前往下载页查看最新版本。");
}

// ---- operations the view calls ----

void SettingsState::openTile(int tile) {
    // The range is tested first because at() needs a valid index. Availability is the one recorded
    // by the last refreshTiles().
    if (tile < 0 || tile >= TileCount || !m_tiles.tiles().at(tile).available)
        return;
    // Cases that return act without a panel. Those that break prepare their panel's state first,
    // so that it is ready when panelRequested goes out. Tiles in the default case need no
    // preparation; cache cleaning itself starts only from clearCacheConfirmed().
    switch (tile) {
    case Discover:
        discoverServices();
        return;
    case Support:
        openSupport();
        return;
    case More:
        Q_EMIT nodeDialogRequested();
        return;
    case Restore:
        openRecoveryPanel();
        break;
    case Pages:
        openPagesPanel();
        break;
    case About:
        // The decoder last used can have changed since the panel was last shown, and nothing here
        // listens for that, so the view is told to read again.
        Q_EMIT aboutDetailsChanged();
        Q_EMIT dataFolderChanged();
        break;
    default:
        break;
    }
    Q_EMIT panelRequested(tile);
}

void SettingsState::openSupport() {
    m_home.startup()->openExternal(supportAddress());
}

void SettingsState::openDownloadPage(int index) {
    // The list is read at the moment of the press, so the index is checked against the current
    // pages; an index outside them opens nothing.
    const QStringList pages = m_home.startup()->downloadPages();
    if (index >= 0 && index < pages.size())
        m_home.startup()->openExternal(pages[index]);
}

void SettingsState::openPublicationPage(int index) {
    // Uses the copy taken when the panel opened, so that a row opens the address it was listed
    // with even if the configuration has been read again since.
    if (index >= 0 && index < m_panelPages.size())
        m_home.startup()->openExternal(m_panelPages[index]);
}

void SettingsState::chooseAppearance(int index) {
    runDetached(applyAppearance(index), "choosing the appearance");
}

void SettingsState::clearCacheConfirmed() {
    if (m_home.services())
        runDetached(clearNonCoreCache(), "clearing the cache");
}

void SettingsState::discoverServices() {
    if (m_home.services())
        runDetached(discoverAvailableServices(), "discovering services");
}

// Drops the typed code and the panel's state. An import under way is not cancelled; when it
// resumes, m_recoveryOpen tells it whether there is a panel to close or to show an error in.
void SettingsState::recoveryPanelClosed() {
    m_recoveryOpen = false;
    m_recoveryBusy = false;
    m_recoveryError.clear();
    m_recoveryText.clear();
    announce();
}

void SettingsState::restoreService() {
    if (m_home.services())
        runDetached(importRecoveryCode(), "restoring the service");
}

void SettingsState::openRecoveryPanel() {
    m_recoveryOpen = true;
    m_recoveryBusy = false;
    m_recoveryError.clear();
    m_recoveryText.clear();
    announce();
}

void SettingsState::openPagesPanel() {
    m_panelPages = pages();
    announce();
}

// The status is kept by the start-up part, whose settingsBusy() is also what the jobs below test
// before they begin.
void SettingsState::setStatus(bool busy, const QString& text) {
    m_home.startup()->setSettingsStatus(busy, text);
}

// ---- the steps ----

QCoro::Task<void> SettingsState::applyAppearance(int index) {
    AppServices* services = m_home.services();
    if (!services || index < 0 || index >= int(kAppearance.size()))
        co_return;
    const auto mode = StreamingApp::themeModeFromName(QString::fromUtf16(kAppearance[index].mode));
    // This object can be destroyed while the coroutine is suspended, so the guard is taken before
    // the wait and tested before a signal is emitted.
    QPointer<SettingsState> self(this);
    // The mode already in force is applied again all the same, and the panel closes.
    co_await services->app()->applyThemeMode(*mode);
    if (self)
        Q_EMIT appearancePanelCloseRequested();
}

QCoro::Task<void> SettingsState::clearNonCoreCache() {
    AppServices* services = m_home.services();
    if (!services || m_home.startup()->settingsBusy())
        co_return;
    QPointer<SettingsState> self(this);
    // No suspension lies between the busy test and this line, so a second press, or a discovery
    // started meanwhile, finds the flag set and returns.
    setStatus(true, QStringLiteral("正在清理缓存..."));
    QString outcome = QStringLiteral("缓存已清理");
    try {
        // The temporary service lives until the end of the full expression, which includes the
        // wait, so it is still there while its task is suspended.
        co_await CacheMaintenanceService(services->images(), services->indexPages())
            .clearNonCoreCaches(services->ads());
    } catch (const std::exception& error) {
        qCInfo(lcSettings) << "cache cleaning failed:" << error.what();
        outcome = QStringLiteral("缓存清理未完全完成，可以稍后重试");
    }
    // Reached after success and after a caught failure alike, so the busy state is released with
    // the matching text. Only a destroyed object skips it.
    if (self)
        setStatus(false, outcome);
}

QCoro::Task<void> SettingsState::discoverAvailableServices() {
    AppServices* services = m_home.services();
    if (!services || m_home.startup()->settingsBusy())
        co_return;
    QPointer<SettingsState> self(this);
    setStatus(true, QStringLiteral("正在查找服务..."));
    QString outcome = QStringLiteral("已找到可用服务");
    try {
        const QList<StreamingSource> found = co_await services->endpoints().discoverServices();
        // Tested after each wait that is followed by more work, since the home state reached
        // through m_home owns this object and goes with it.
        if (!self)
            co_return;
        if (found.isEmpty()) {
            // Nothing was found, so there is no node to resolve: saying so beats a resolve failure.
            outcome = QStringLiteral("未找到可用服务");
        } else {
            co_await services->endpoints().resolve();
            if (!self)
                co_return;
            // reloadCategories() handles its own standard exceptions, so categories that cannot be
            // fetched do not turn a successful discovery into a failure text.
            co_await m_home.catalog()->reloadCategories();
        }
    } catch (const std::exception& error) {
        qCInfo(lcSettings) << "service discovery failed:" << error.what();
        outcome = QStringLiteral("未找到可用服务，请稍后重试");
    }
    if (self)
        setStatus(false, outcome);
}

QCoro::Task<void> SettingsState::importRecoveryCode() {
    AppServices* services = m_home.services();
    if (!services || m_recoveryBusy)
        co_return;
    QPointer<SettingsState> self(this);
    // Set before the first wait, so another press while the import runs returns at the guard
    // above.
    m_recoveryBusy = true;
    m_recoveryError.clear();
    announce();
    bool restored = false;
    try {
        // Exactly as typed: the code's reader decides what surrounding blanks mean.
        co_await services->endpoints().importRecoveryCode(m_recoveryText);
        restored = true;
    } catch (const std::exception& error) {
        qCInfo(lcSettings) << "restoring service failed:" << error.what();
    }
    if (!self)
        co_return;
    m_recoveryBusy = false;
    if (restored) {
        // Passes the present busy state through unchanged: if a cache cleaning is running, its
        // tiles stay unavailable and only the text is replaced.
        setStatus(m_home.startup()->settingsBusy(), QStringLiteral("恢复成功"));
        if (m_recoveryOpen) {
            // The state is reset before the view is asked to close, which also removes the used
            // code. If the user has already closed the panel, neither step is needed.
            recoveryPanelClosed();
            Q_EMIT recoveryPanelCloseRequested();
        }
        // Start-up runs again with the restored service, after the panel is gone. Returning
        // straight afterwards means no member is touched after this wait, so it needs no test of
        // the guard.
        co_await m_home.startup()->startUp();
        co_return;
    }
    // A failure that arrives after the panel was closed leaves no error behind.
    if (m_recoveryOpen)
        m_recoveryError = kRecoveryFailed; // the typed text stays for another try
    announce();
}

} // namespace quenna
