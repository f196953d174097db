// Where the user is in the home screen's frame, without a window or a server: the destinations,
// the bottom bar's mapping, navigation from a screen above, and the search field.

#include "screens/home/shell_destinations.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quenna;

TEST(ShellDestinations, NarrowBarMapping) {
    // Bar index → destination: 0→home, 1→categories, 2→favorites, 3→settings; out of range clamps.
    const int destinations[] = {0, 1, 3, 5};
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ(ShellDestinations::destinationForNarrowIndex(index), destinations[index]);
    EXPECT_EQ(ShellDestinations::destinationForNarrowIndex(-3), 0);
    EXPECT_EQ(ShellDestinations::destinationForNarrowIndex(9), 5);
    // Destination → highlighted entry; history and search highlight "首页".
    const int highlighted[] = {0, 1, 0, 2, 0, 3};
    for (int destination = 0; destination < 6; ++destination)
        EXPECT_EQ(ShellDestinations::narrowIndexFor(destination), highlighted[destination]) << destination;
}

TEST(ShellDestinations, DestinationsAndGlobalNavigation) {
    ShellDestinations shell;
    QSignalSpy closes(&shell, &ShellDestinations::closeScreensRequested);
    QSignalSpy settings(&shell, &ShellDestinations::settingsRequested);
    shell.selectWideDestination(4);
    EXPECT_EQ(shell.destination(), 4);
    EXPECT_EQ(shell.narrowIndex(), 0); // the bar has no history entry
    shell.selectNarrowDestination(2);
    EXPECT_EQ(shell.destination(), 3);

    // Settings are read before they show: asked for, not shown, from the rail and the bar.
    shell.selectWideDestination(5);
    shell.selectNarrowDestination(3);
    EXPECT_EQ(settings.count(), 2);
    EXPECT_EQ(shell.destination(), 3);

    shell.globalNavigate(9);
    EXPECT_EQ(shell.destination(), 5);
    EXPECT_EQ(closes.count(), 1);
    shell.globalNavigate(1);
    EXPECT_EQ(shell.destination(), 1);
    EXPECT_EQ(closes.count(), 2);
    EXPECT_EQ(settings.count(), 2);
}

TEST(ShellDestinations, SearchFieldWidensOnlyInWideWindowsAndNarrowsWhenEmpty) {
    ShellDestinations shell;
    shell.searchFocusChanged(true, 759);
    EXPECT_FALSE(shell.searchExpanded());
    shell.searchFocusChanged(true, 760);
    EXPECT_TRUE(shell.searchExpanded());
    shell.setSearchText(QStringLiteral("  关键词 "));
    shell.searchFocusChanged(false, 760);
    EXPECT_TRUE(shell.searchExpanded()); // losing focus with text keeps the width
    shell.clearSearch(false);
    EXPECT_TRUE(shell.searchText().isEmpty());
    EXPECT_FALSE(shell.searchExpanded());

    // A field that keeps focus keeps its width when cleared.
    shell.searchFocusChanged(true, 760);
    shell.setSearchText(QStringLiteral("关键词"));
    shell.clearSearch(true);
    EXPECT_TRUE(shell.searchText().isEmpty());
    EXPECT_TRUE(shell.searchExpanded());
}

TEST(ShellDestinations, SearchOpensWithTheTrimmedTextOnlyWhileAvailable) {
    ShellDestinations shell;
    QSignalSpy searches(&shell, &ShellDestinations::searchRequested);
    shell.setSearchText(QStringLiteral("  关键词 "));
    shell.openSearch();
    shell.selectWideDestination(2);
    EXPECT_EQ(searches.count(), 0); // not before the screen has loaded

    shell.setSearchAvailable(true);
    shell.selectWideDestination(2);
    ASSERT_EQ(searches.count(), 1);
    EXPECT_EQ(searches[0][0].toString(), QStringLiteral("关键词"));
    EXPECT_EQ(shell.destination(), 0); // search opens a screen of its own

    // From a screen above, after those screens have gone.
    shell.globalNavigate(2);
    EXPECT_EQ(searches.count(), 1);
    ASSERT_TRUE(searches.wait(1000));
    EXPECT_EQ(searches.count(), 2);
}

TEST(ShellDestinations, LibraryRevisionCountsReloads) {
    ShellDestinations shell;
    QSignalSpy revisions(&shell, &ShellDestinations::libraryRevisionChanged);
    shell.reloadLibrary();
    shell.reloadLibrary();
    EXPECT_EQ(shell.libraryRevision(), 2);
    EXPECT_EQ(revisions.count(), 2);
}
