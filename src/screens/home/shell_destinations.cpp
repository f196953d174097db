/*
 * Holds the home frame's position as one destination number and derives the bottom bar's index
 * from it. Picking search or settings from the rail or bar leaves that number alone and only emits
 * a request signal, while other picks go straight to show(). Changes to the number, the revision
 * and the search flags are passed on through announce(), whereas the search text emits its own
 * signal.
 */
#include "screens/home/shell_destinations.h"

#include <QTimer>
#include <algorithm>

namespace quenna {

namespace {
// Below this window width the focused search field stays narrow.
constexpr double kSearchExpandWidth = 760;
} // namespace

ShellDestinations::ShellDestinations(QObject* parent)
    : QObject(parent)
    , m_notifier(*this,
                 {"destination", "narrowIndex", "libraryRevision", "searchExpanded", "searchAvailable"}) {
    m_notifier.start();
}

void ShellDestinations::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void ShellDestinations::setSearchAvailable(bool available) {
    m_searchAvailable = available;
    announce();
}

// Search and history fall to 0 along with home, so the mapping does not round-trip: history (4)
// gives 0, which destinationForNarrowIndex() turns into home.
int ShellDestinations::narrowIndexFor(int destination) {
    switch (destination) {
    case Categories:
        return 1;
    case Favorites:
        return 2;
    case Settings:
        return 3;
    default:
        return 0;
    }
}

// The table must keep the order of narrowIndexFor(). Out-of-range indices are clamped, so -1 gives
// home and 7 gives settings.
int ShellDestinations::destinationForNarrowIndex(int index) {
    static constexpr int kMap[] = {Home, Categories, Favorites, Settings};
    return kMap[std::clamp(index, 0, 3)];
}

void ShellDestinations::show(int destination) {
    m_destination = std::clamp(destination, 0, 5);
    announce();
}

void ShellDestinations::reloadLibrary() {
    ++m_libraryRevision;
    announce();
}

// ---- operations the view calls ----

void ShellDestinations::openSearch() {
    if (!m_searchAvailable)
        return;
    Q_EMIT searchRequested(m_searchText.trimmed());
}

void ShellDestinations::selectWideDestination(int index) {
    if (index == Search) {
        openSearch();
        return;
    }
    if (index == Settings) {
        Q_EMIT settingsRequested();
        return;
    }
    show(index);
}

void ShellDestinations::selectNarrowDestination(int index) {
    const int destination = destinationForNarrowIndex(index);
    if (destination == Settings) {
        Q_EMIT settingsRequested();
        return;
    }
    show(destination);
}

void ShellDestinations::globalNavigate(int destination) {
    Q_EMIT closeScreensRequested();
    if (destination == Search) {
        // The search screen opens after the screens above have gone.
        QTimer::singleShot(0, this, &ShellDestinations::openSearch);
        return;
    }
    show(destination);
}

// Width counts only on gaining focus: 760 expands, 759 does not. On losing focus, blank text
// narrows the field and other text keeps its present width.
void ShellDestinations::searchFocusChanged(bool focused, double windowWidth) {
    const bool expanded = focused ? windowWidth >= kSearchExpandWidth
                                  : (m_searchText.trimmed().isEmpty() ? false : m_searchExpanded);
    if (expanded == m_searchExpanded)
        return;
    m_searchExpanded = expanded;
    announce();
}

void ShellDestinations::clearSearch(bool fieldHasFocus) {
    setSearchText({});
    if (!fieldHasFocus && m_searchExpanded) {
        m_searchExpanded = false;
        announce();
    }
}

} // namespace quenna
