#pragma once
// The home screen's state: it makes the parts that each do one job — the catalog page, the
// start-up sequence, the source and its node, the frame's destinations, the settings — and wires
// what one part's work means for another. The view next to it binds to the parts and only lays
// out.

#include "models/video_summary.h"
#include "screens/home/catalog_page_loader.h"
#include "screens/home/settings_state.h"
#include "screens/home/shell_destinations.h"
#include "screens/home/source_switcher.h"
#include "screens/home/startup_sequence.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class AppServices;

class HomeScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(quenna::AppServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(quenna::CatalogPageLoader* catalog READ catalog CONSTANT)
    Q_PROPERTY(quenna::StartupSequence* startup READ startup CONSTANT)
    Q_PROPERTY(quenna::SourceSwitcher* sources READ sources CONSTANT)
    Q_PROPERTY(quenna::ShellDestinations* shell READ shell CONSTANT)
    Q_PROPERTY(quenna::SettingsState* settings READ settings CONSTANT)

public:
    explicit HomeScreenState(QObject* parent = nullptr);
    ~HomeScreenState() override;

    AppServices* services() const;
    void setServices(AppServices* services);
    CatalogPageLoader* catalog() { return &m_catalog; }
    StartupSequence* startup() { return &m_startup; }
    SourceSwitcher* sources() { return &m_sources; }
    ShellDestinations* shell() { return &m_shell; }
    SettingsState* settings() { return m_settings; }

    void classBegin() override {}
    // Shows the index page kept from the last run, then starts the start-up sequence: nothing
    // touches the network before the screen exists, nor before its window has shown its first frame.
    void componentComplete() override;

    // Operations the view calls that concern more than one part.
    // The logo: back to the home destination and reload the index page.
    Q_INVOKABLE void goHome();
    // "返回首页": clears the search text and reloads the index page.
    Q_INVOKABLE void backToIndex();
    // A category chip: the home destination shows the category's first page.
    Q_INVOKABLE void openCategory(const QString& name);
    Q_INVOKABLE void openDetail(const quenna::VideoSummary& video, int initialEpisode = 0);
    // Called when a detail screen opened from here was closed: the library panes reload.
    Q_INVOKABLE void detailClosed();
    // A detail screen's navigation: the screens above close, then the destination shows.
    Q_INVOKABLE void globalNavigate(int destination);
    Q_INVOKABLE void openSettings();

Q_SIGNALS:
    void servicesChanged();
    // The view pushes a detail screen; it calls detailClosed() when that screen is gone.
    void detailRequested(const quenna::VideoSummary& video, int initialEpisode);

private:
    void wire();

    QPointer<AppServices> m_services;
    // Declared before the parts that drive it, so that it goes last.
    CatalogPageLoader m_catalog;
    StartupSequence m_startup;
    SourceSwitcher m_sources;
    ShellDestinations m_shell;
    SettingsState* m_settings = nullptr; // a child: it goes with this object
    bool m_started = false;
};

} // namespace quenna
