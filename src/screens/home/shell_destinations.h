#pragma once
// Where the user is in the home screen's frame: the destination shown, the entry the navigation
// rail or the bottom bar highlights, navigation asked for from a screen above, the search field's
// text and width, and the revision the library panes reload at.

#include "core/property_notifier.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quenna {

class ShellDestinations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The destinations belong to the home screen's state")
    Q_PROPERTY(int destination READ destination NOTIFY destinationChanged)
    Q_PROPERTY(int narrowIndex READ narrowIndex NOTIFY narrowIndexChanged)
    Q_PROPERTY(int libraryRevision READ libraryRevision NOTIFY libraryRevisionChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchExpanded READ searchExpanded NOTIFY searchExpandedChanged)
    Q_PROPERTY(bool searchAvailable READ searchAvailable NOTIFY searchAvailableChanged)

public:
    // Destinations of the frame.
    enum Destination { Home = 0, Categories = 1, Search = 2, Favorites = 3, History = 4, Settings = 5 };
    Q_ENUM(Destination)

    explicit ShellDestinations(QObject* parent = nullptr);

    int destination() const { return m_destination; }
    // The bottom bar has no search or history entry: history shows "首页" highlighted.
    int narrowIndex() const { return narrowIndexFor(m_destination); }
    int libraryRevision() const { return m_libraryRevision; }
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool searchExpanded() const { return m_searchExpanded; }
    // Search opens only while the screen is not loading.
    bool searchAvailable() const { return m_searchAvailable; }
    void setSearchAvailable(bool available);

    // The bottom bar's index for a destination, and the destination for a bar index.
    static int narrowIndexFor(int destination);
    static int destinationForNarrowIndex(int index);

    // Shows a destination; settings and search are opened by their own operations.
    void show(int destination);
    // The library panes build afresh (a detail screen closed, another source).
    void reloadLibrary();

    // Operations the view calls.
    Q_INVOKABLE void openSearch();
    Q_INVOKABLE void selectWideDestination(int index);
    Q_INVOKABLE void selectNarrowDestination(int index);
    // From a screen above: those screens close, then the destination shows.
    Q_INVOKABLE void globalNavigate(int destination);
    // The field gained or lost focus in a window of the given width.
    Q_INVOKABLE void searchFocusChanged(bool focused, double windowWidth);
    // The clear button: empties the text and narrows the field unless it has focus.
    Q_INVOKABLE void clearSearch(bool fieldHasFocus);

Q_SIGNALS:
    void destinationChanged();
    void narrowIndexChanged();
    void libraryRevisionChanged();
    void searchTextChanged();
    void searchExpandedChanged();
    void searchAvailableChanged();
    // The view pushes the search screen with this keyword and takes focus off the field.
    void searchRequested(const QString& keyword);
    // The settings destination is asked for: its values are read before it shows.
    void settingsRequested();
    // The view closes every screen above the home screen.
    void closeScreensRequested();

private:
    void announce() { m_notifier.announce(); }

    PropertyNotifier m_notifier;
    int m_destination = Home;
    int m_libraryRevision = 0;
    QString m_searchText;
    bool m_searchExpanded = false;
    bool m_searchAvailable = false;
};

} // namespace quenna
