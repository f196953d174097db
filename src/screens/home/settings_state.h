#pragma once
// The settings destination of the home screen: its tiles and their enablement, the texts of its
// panels, and the actions behind them (cache cleaning, service
// discovery, restoring service with a recovery code). Owned by the home screen's state; it drives
// the status line and busy flag that the start-up sequence keeps.

#include "core/property_notifier.h"
#include "models/version_check_result.h"
#include "screens/home/settings_tile_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace quenna {

class PlaybackPreferences;

class HomeScreenState;

class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings belong to the home screen's state")
    Q_PROPERTY(quenna::SettingsTileModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(QStringList appearanceModes READ appearanceModes CONSTANT)
    Q_PROPERTY(QStringList appearanceLabels READ appearanceLabels CONSTANT)
    Q_PROPERTY(QStringList appearanceIcons READ appearanceIcons CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress NOTIFY supportAddressChanged)
    Q_PROPERTY(QStringList pageLabels READ pageLabels NOTIFY pageLabelsChanged)
    Q_PROPERTY(QString pagesEmptyText READ pagesEmptyText CONSTANT)
    Q_PROPERTY(QStringList downloadButtonLabels READ downloadButtonLabels NOTIFY downloadButtonLabelsChanged)
    Q_PROPERTY(
        QString downloadPagesMissingText READ downloadPagesMissingText NOTIFY downloadPagesMissingTextChanged)
    Q_PROPERTY(QString updateHeading READ updateHeading NOTIFY updateHeadingChanged)
    Q_PROPERTY(QString updateText READ updateText NOTIFY updateTextChanged)
    Q_PROPERTY(QString aboutTitle READ aboutTitle NOTIFY aboutTitleChanged)
    // The newer version, when the server named one; empty otherwise.
    Q_PROPERTY(QString updateVersionLine READ updateVersionLine NOTIFY updateVersionLineChanged)
    // Read again each time the about panel opens (the engine is loaded only then).
    Q_PROPERTY(QStringList aboutDetails READ aboutDetails NOTIFY aboutDetailsChanged)
    Q_PROPERTY(QString dataFolder READ dataFolder NOTIFY dataFolderChanged)
    Q_PROPERTY(QString recoveryText READ recoveryText WRITE setRecoveryText NOTIFY recoveryTextChanged)
    Q_PROPERTY(bool recoveryBusy READ recoveryBusy NOTIFY recoveryBusyChanged)
    Q_PROPERTY(QString recoveryError READ recoveryError NOTIFY recoveryErrorChanged)
    Q_PROPERTY(QString recoveryButtonText READ recoveryButtonText NOTIFY recoveryButtonTextChanged)
    // "自动播放下一集": a series plays on after an episode's end, behind a short count-down.
    Q_PROPERTY(bool autoPlayNext READ autoPlayNext WRITE setAutoPlayNext NOTIFY autoPlayNextChanged)
    // "硬件解码": the engine may decode on the graphics card (from the next episode opened on).
    Q_PROPERTY(
        bool hardwareDecoding READ hardwareDecoding WRITE setHardwareDecoding NOTIFY hardwareDecodingChanged)

public:
    // The tiles, in the order they are shown.
    enum Tile { Restore, Discover, Support, Pages, ClearCache, Appearance, Update, About, More, TileCount };
    Q_ENUM(Tile)

    explicit SettingsState(HomeScreenState& home);

    SettingsTileModel* tiles() { return &m_tiles; }
    const SettingsTileModel::Tile& tile(Tile tile) const { return m_tiles.tiles().at(tile); }
    QStringList appearanceModes() const;
    QStringList appearanceLabels() const;
    QStringList appearanceIcons() const;
    QString supportAddress() const;
    QStringList pages() const;
    QStringList pageLabels() const { return publicationPageLabels(m_panelPages); }
    QString pagesEmptyText() const { return QStringLiteral("暂无可用发布页"); }
    QStringList downloadButtonLabels() const;
    QString downloadPagesMissingText() const;
    QString updateHeading() const;
    QString updateText() const;
    QString aboutTitle() const;
    QString updateVersionLine() const;
    QStringList aboutDetails() const;
    // Where favorites, history and settings are kept: what a user copies when asking for help.
    QString dataFolder() const;
    QString recoveryText() const { return m_recoveryText; }
    void setRecoveryText(const QString& text);
    bool recoveryBusy() const { return m_recoveryBusy; }
    QString recoveryError() const { return m_recoveryError; }
    QString recoveryButtonText() const;
    bool autoPlayNext() const;
    void setAutoPlayNext(bool on);
    bool hardwareDecoding() const;
    void setHardwareDecoding(bool on);

    // "打开下载页" for the first page, "备用下载页 k" for the k-th after it.
    static QStringList downloadPageLabels(const QStringList& pages);
    // "网址1", "网址2", …: the addresses themselves are never shown.
    static QStringList publicationPageLabels(const QStringList& pages);
    static QString updateHeadingText(bool attention);
    static QString updateBodyText(bool attention);
    // "新版本 2.1.0（当前 2.0.3）", without the bracket when the current version is unknown.
    static QString updateVersionText(const std::optional<UpdateInfo>& update);
    // The build, toolkit, engine and decoding lines of the about panel.
    static QStringList aboutDetailLines(const QString& buildNumber, const QString& qtVersion,
                                        const QString& engineVersion, bool hardwareDecoding,
                                        const QString& lastDecoder);
    // The position of a theme mode among the appearance choices, -1 for none.
    Q_INVOKABLE static int appearanceIndex(const QString& mode);

    // The home state moved: signals what moved here.
    void announce();

    // Operations the view calls.
    Q_INVOKABLE void openTile(int tile);
    Q_INVOKABLE void openSupport();
    Q_INVOKABLE void openDownloadPage(int index);
    Q_INVOKABLE void openPublicationPage(int index);
    // A choice of the appearance panel: applies the mode, then asks the view to close the panel.
    Q_INVOKABLE void chooseAppearance(int index);
    // The cleaning confirmation was answered yes.
    Q_INVOKABLE void clearCacheConfirmed();
    Q_INVOKABLE void discoverServices();
    Q_INVOKABLE void recoveryPanelClosed();
    Q_INVOKABLE void restoreService();

    // The tasks behind the cleaning, the search for services and the restoring, ending with the
    // status they leave; each does nothing without services or while its kind of work is running.
    QCoro::Task<void> clearNonCoreCache();
    QCoro::Task<void> discoverAvailableServices();
    // Imports the recovery panel's text as typed, then starts the home screen again.
    QCoro::Task<void> importRecoveryCode();

Q_SIGNALS:
    void supportAddressChanged();
    void pageLabelsChanged();
    void downloadButtonLabelsChanged();
    void downloadPagesMissingTextChanged();
    void updateHeadingChanged();
    void updateTextChanged();
    void aboutTitleChanged();
    void updateVersionLineChanged();
    void aboutDetailsChanged();
    void dataFolderChanged();
    void recoveryTextChanged();
    void recoveryBusyChanged();
    void recoveryErrorChanged();
    void recoveryButtonTextChanged();
    void autoPlayNextChanged();
    void hardwareDecodingChanged();
    // The view shows a panel or the cleaning confirmation; the tile names which.
    void panelRequested(int tile);
    void nodeDialogRequested();
    void appearancePanelCloseRequested();
    void recoveryPanelCloseRequested();

private:
    QCoro::Task<void> applyAppearance(int index);
    // Puts the panels' own values in their opening state.
    void openRecoveryPanel();
    void openPagesPanel();
    void setStatus(bool busy, const QString& text);
    // Enablement and attention follow the home screen's state.
    void refreshTiles();
    // A switch of the playback settings: its stored value (read once into cache), and storing it.
    bool storedSwitch(std::optional<bool>& cache, bool (PlaybackPreferences::*read)() const) const;
    void storeSwitch(std::optional<bool>& cache, void (PlaybackPreferences::*write)(bool), bool on);
    // Follows the switches wherever they are changed: the cached values are dropped and read again.
    void watchSettings();

    HomeScreenState& m_home;
    SettingsTileModel m_tiles;
    PropertyNotifier m_notifier;
    QStringList m_panelPages;
    bool m_recoveryOpen = false;
    bool m_recoveryBusy = false;
    QString m_recoveryError;
    QString m_recoveryText;
    // The stored playback switches, once read.
    mutable std::optional<bool> m_autoPlayNext;
    mutable std::optional<bool> m_hardwareDecoding;
    QList<QMetaObject::Connection> m_settingsWatch;
};

} // namespace quenna
