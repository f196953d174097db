// The local library against a real preference store in a temporary profile.

#include "core/errors.h"
#include "platform/clock.h"
#include "platform/preference_store.h"
#include "services/library_records.h"
#include "services/local_library_service.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <functional>
#include <gtest/gtest.h>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::runTask;

namespace {

// Milliseconds. The clock is set to this value, so the times in the stored text are known in
// advance.
constexpr qint64 kStart = 1'700'000'000'000;

// Fills the fields with fixed values, so that the exact stored text can be compared. Only the id
// and the source vary; equal arguments give equal titles.
VideoSummary video(const QString& id, const QString& source = QStringLiteral("s1")) {
    VideoSummary v;
    v.id = id;
    v.source = source;
    v.pid = 7;
    v.name = QStringLiteral("片名 ") + id;
    v.image = QStringLiteral("https://img.example/") + id + QStringLiteral(".jpg");
    v.type = QStringLiteral("电影");
    v.videoClass = QStringLiteral("动作");
    v.year = QStringLiteral("2024");
    v.duration = QStringLiteral("120分钟");
    return v;
}

// Keeps the order of the list, so a comparison checks the order as well as the contents.
QStringList idsOf(const QList<LocalFavoriteEntry>& entries) {
    QStringList ids;
    for (const auto& entry : entries)
        ids.append(entry.video.id);
    return ids;
}

// The members depend on each other in this order: the store opens a file inside the profile, and
// the library works on the store and the clock. Moving them would construct one from another that
// does not exist yet.
class LocalLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { clock.setNowMs(kStart); }
    // Tells a missing key from a stored empty list, which reads "[]". The tests rely on the
    // difference between clearing a list and removing its last entry.
    QString stored(const QString& key) { return store.getString(key).value_or(QStringLiteral("<absent>")); }

    testing_support::TempProfile profile;
    PreferenceStore store{profile.paths().preferencesFile()};
    Clock clock;
    LocalLibraryService library{store, clock};
};

} // namespace

TEST_F(LocalLibraryTest, HistoryNeedsThirtySecondsAndStoresFieldsInOrder) {
    // At 29.9 s not even an empty list is written; the key stays absent.
    runTask(library.saveHistory(video(QStringLiteral("1")), 0, 29900ms, 60min));
    EXPECT_FALSE(store.contains(historyKey(QStringLiteral("s1"))));
    // Exactly 30 s is enough. The durations are stored in milliseconds, so 45 min appears as
    // 2700000 below.
    runTask(library.saveHistory(video(QStringLiteral("1")), 2, 30s, 45min));
    EXPECT_EQ(
        stored(QStringLiteral("streaming.local.history.v2.s1")),
        QStringLiteral(R"([{"video":{"id":"1","source":"s1","pid":7,"name":"片名 1",)"
                       R"("image":"https://img.example/1.jpg","type":"电影","class":"动作","year":"2024",)"
                       R"("duration":"120分钟"},"episode":2,"position_ms":30000,"duration_ms":2700000,)"
                       R"("updated_at":1700000000000}])"));
    const auto history = library.history(QStringLiteral("s1"));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0], (LocalHistoryEntry{video(QStringLiteral("1")), 2, 30000, 2700000}));
}

TEST_F(LocalLibraryTest, SavingAgainMovesTheTitleToTheFrontWithTheLatestEpisode) {
    runTask(library.saveHistory(video(QStringLiteral("1")), 0, 40s, 0s));
    runTask(library.saveHistory(video(QStringLiteral("2")), 0, 50s, 0s));
    // Gives the later save of title 1 a newer time than both saves before it.
    clock.advanceMs(1000);
    runTask(library.saveHistory(video(QStringLiteral("1")), 3, 1234567us, 0s)); // below 30 s: ignored
    // 95 123 999 µs is cut to 95123 ms; rounding would give 95124.
    runTask(library.saveHistory(video(QStringLiteral("1")), 3, 95'123'999us, 0s));
    const auto history = library.history(QStringLiteral("s1"));
    // Still two entries: the second save of title 1 replaced its old entry instead of adding
    // another.
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].video.id, QStringLiteral("1"));
    EXPECT_EQ(history[0].episode, 3);
    EXPECT_EQ(history[0].positionMs, 95123); // whole milliseconds
    EXPECT_EQ(history[1].video.id, QStringLiteral("2"));
    runTask(library.removeHistory(video(QStringLiteral("1"))));
    EXPECT_EQ(library.history(QStringLiteral("s1")).size(), 1);
    // Clearing removes the key itself, whereas removing the last entry leaves an empty list
    // behind.
    runTask(library.clearHistory(QStringLiteral("s1")));
    EXPECT_FALSE(store.contains(QStringLiteral("streaming.local.history.v2.s1")));
}

TEST_F(LocalLibraryTest, TheTwentyFirstFavoritePushesTheOldestOut) {
    // The limit is 20. The lists run from newest to oldest, so after 21 additions the first is 21,
    // the last is 2, and 1 has been dropped.
    for (int i = 1; i <= 21; ++i) {
        // The result is the new state: true when the title was added, false when it was taken out.
        EXPECT_TRUE(runTask(library.toggleFavorite(video(QString::number(i)))));
        clock.advanceMs(10);
    }
    const auto favorites = library.favorites(QStringLiteral("s1"));
    ASSERT_EQ(favorites.size(), 20);
    EXPECT_EQ(favorites.first().video.id, QStringLiteral("21"));
    EXPECT_EQ(favorites.last().video.id, QStringLiteral("2"));
    EXPECT_FALSE(library.isFavorite(video(QStringLiteral("1"))));
    EXPECT_TRUE(library.isFavorite(video(QStringLiteral("2"))));
}

TEST_F(LocalLibraryTest, ToggleTwiceRestoresTheStoredText) {
    runTask(library.toggleFavorite(video(QStringLiteral("a"))));
    // The text is kept whole, so the comparison also covers the time stored with "a": adding and
    // removing "b" must leave its neighbour untouched.
    const QString before = stored(QStringLiteral("streaming.local.favorites.v2.s1"));
    EXPECT_TRUE(runTask(library.toggleFavorite(video(QStringLiteral("b")))));
    EXPECT_FALSE(runTask(library.toggleFavorite(video(QStringLiteral("b")))));
    EXPECT_EQ(stored(QStringLiteral("streaming.local.favorites.v2.s1")), before);
    runTask(library.removeFavorite(video(QStringLiteral("a"))));
    EXPECT_EQ(stored(QStringLiteral("streaming.local.favorites.v2.s1")), QStringLiteral("[]"));
}

// Source and id are compared separately. Source "s1" with id "9" and source "s" with id "19" would
// both read "s19" if they were joined, yet only the first is a favourite here.
TEST_F(LocalLibraryTest, SourcesAreSeparateAndSameIdsInTwoSourcesAreTwoTitles) {
    runTask(library.toggleFavorite(video(QStringLiteral("9"), QStringLiteral("s1"))));
    runTask(library.toggleFavorite(video(QStringLiteral("9"), QStringLiteral("s2"))));
    EXPECT_EQ(idsOf(library.favorites(QStringLiteral("s1"))), QStringList{QStringLiteral("9")});
    EXPECT_EQ(idsOf(library.favorites(QStringLiteral("s2"))), QStringList{QStringLiteral("9")});
    // False because this call takes the title out of s2; the entry with the same id in s1 must
    // survive it.
    EXPECT_FALSE(runTask(library.toggleFavorite(video(QStringLiteral("9"), QStringLiteral("s2")))));
    EXPECT_TRUE(library.isFavorite(video(QStringLiteral("9"), QStringLiteral("s1"))));
    EXPECT_FALSE(library.isFavorite(video(QStringLiteral("9"), QStringLiteral("s2"))));
    // An id that merely concatenates differently is another title.
    EXPECT_FALSE(library.isFavorite(video(QStringLiteral("19"), QStringLiteral("s"))));
    EXPECT_TRUE(library.favorites(QString()).isEmpty());
}

TEST_F(LocalLibraryTest, StoredTextsAreReadByTheTypeRules) {
    const QString key = QStringLiteral("streaming.local.favorites.v2.s1");
    // Three outcomes are told apart. Text that is not a JSON array, and elements that are no
    // objects, count as nothing. Entries without an id or source are hidden. A field of the wrong
    // kind, such as the pid "3" as text, fails the whole reading, while a number as id or a null
    // name is accepted.
    const struct {
        const char* text;
        int count; // -1: the reading fails with a type error
    } cases[] = {
        {"{}", 0},
        {"", 0},
        {"not json", 0},
        {R"([1,"x",null,{"video":{"id":"1","source":"s1"}}])", 1},
        {R"([{"video":{"id":"1"}},{"video":{"source":"s1"}},{}])", 0}, // hidden, no id or source
        {R"([{"video":{"id":7,"source":"s1","pid":3.9,"name":null},"updated_at":1.5}])", 1},
        {R"([{"video":"text"}])", -1},
        {R"([{"video":{"id":"1","source":"s1","pid":"3"}}])", -1},
        {R"([{"video":{"id":"1","source":"s1"},"updated_at":"now"}])", -1},
    };
    for (const auto& c : cases) {
        // Written straight to the store, past the library, since the library would not produce
        // such texts itself.
        store.setString(key, QString::fromUtf8(c.text));
        if (c.count < 0) {
            EXPECT_THROW(library.favorites(QStringLiteral("s1")), TypeError) << c.text;
        } else {
            EXPECT_EQ(library.favorites(QStringLiteral("s1")).size(), c.count) << c.text;
        }
    }
    store.setString(key, QStringLiteral(R"([{"video":{"id":7,"source":"s1","pid":3.9}}])"));
    const auto entries = library.favorites(QStringLiteral("s1"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].video.id, QStringLiteral("7"));
    // The fraction is cut off, so 3.9 reads as 3; the numeric id 7 became the text "7".
    EXPECT_EQ(entries[0].video.pid, 3);

    // Within this test the name hides the function historyKey, so from here on it means this
    // string.
    const QString historyKey = QStringLiteral("streaming.local.history.v2.s1");
    store.setString(historyKey, QStringLiteral(R"([{"video":{"id":"1","source":"s1"},"episode":"2"}])"));
    EXPECT_THROW(library.history(QStringLiteral("s1")), TypeError);
    // An unreadable list is replaced by the next write; a stored value of another kind too.
    store.setString(key, QStringLiteral("{}"));
    EXPECT_TRUE(runTask(library.toggleFavorite(video(QStringLiteral("n")))));
    // The key now holds a number instead of text. Reading treats that as an empty list, and the
    // next save puts a proper list in its place.
    store.setInt(historyKey, 5);
    EXPECT_TRUE(library.history(QStringLiteral("s1")).isEmpty());
    runTask(library.saveHistory(video(QStringLiteral("n")), 0, 31s, 0s));
    EXPECT_EQ(library.history(QStringLiteral("s1")).size(), 1);
}

TEST_F(LocalLibraryTest, HiddenEntriesCountTowardTheLimitUntilPushedOut) {
    const QString key = QStringLiteral("streaming.local.favorites.v2.s1");
    // The entry has an empty id, so favorites() does not show it, but it takes up one of the 20
    // places.
    store.setString(key, QStringLiteral(R"([{"video":{"id":"","source":"s1"},"updated_at":1}])"));
    for (int i = 1; i <= 19; ++i)
        runTask(library.toggleFavorite(video(QString::number(i))));
    // Nineteen are visible and twenty are stored, so the list is already full.
    EXPECT_EQ(library.favorites(QStringLiteral("s1")).size(), 19);
    EXPECT_TRUE(stored(key).contains(QStringLiteral(R"({"id":"","source":"s1"})")));
    // The twentieth visible title is the twenty-first entry. It pushes out the oldest, which is
    // the hidden one, and after that the visible count and the stored count agree.
    runTask(library.toggleFavorite(video(QStringLiteral("20"))));
    EXPECT_EQ(library.favorites(QStringLiteral("s1")).size(), 20);
    EXPECT_FALSE(stored(key).contains(QStringLiteral(R"({"id":"","source":"s1"})")));
}

// Every change is on disk when its task completes: another connection to the file reads it.
TEST_F(LocalLibraryTest, ChangesAreDurableWhenTheirTaskCompletes) {
    const QString favorites = favoritesKey(QStringLiteral("s1"));
    const QString history = historyKey(QStringLiteral("s1"));
    // Opens a second store on the same file for each reading, so a change that is held only in the
    // memory of the fixture's store would not be seen.
    const auto onDisk = [&](const QString& key) {
        PreferenceStore other(profile.paths().preferencesFile());
        return other.getString(key).value_or(QStringLiteral("<absent>"));
    };
    // The rows run in order on one store and build on each other: removeFavorite needs the f1 that
    // the row before it added, and removeHistory needs h1.
    struct Case {
        const char* name;
        // Some of these functions are coroutines that capture by reference. Their captures live in
        // the function object and not in the task, so the object must outlast the run; the array
        // does, because each task is finished before the loop moves on.
        std::function<QCoro::Task<void>()> change;
        QString key;
        QString expected; // a substring of the stored text, or "<absent>"
    };
    const Case cases[] = {
        {"toggleFavorite",
         [&]() -> QCoro::Task<void> { co_await library.toggleFavorite(video(QStringLiteral("f1"))); },
         favorites, QStringLiteral(R"("id":"f1")")},
        {"removeFavorite", [&] { return library.removeFavorite(video(QStringLiteral("f1"))); }, favorites,
         QStringLiteral("[]")},
        {"saveHistory", [&] { return library.saveHistory(video(QStringLiteral("h1")), 1, 40s, 60min); },
         history, QStringLiteral(R"("position_ms":40000)")},
        {"removeHistory", [&] { return library.removeHistory(video(QStringLiteral("h1"))); }, history,
         QStringLiteral("[]")},
        {"clearHistory",
         [&]() -> QCoro::Task<void> {
             // Saves an entry first so that the clearing has something to remove; 40 s is above
             // the 30 s limit.
             co_await library.saveHistory(video(QStringLiteral("h2")), 0, 40s, 0s);
             co_await library.clearHistory(QStringLiteral("s1"));
         },
         history, QStringLiteral("<absent>")},
        {"clearFavorites",
         [&]() -> QCoro::Task<void> {
             co_await library.toggleFavorite(video(QStringLiteral("f2")));
             co_await library.clearFavorites(QStringLiteral("s1"));
         },
         favorites, QStringLiteral("<absent>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(c.change());
        const QString text = onDisk(c.key);
        // A missing key needs an exact match, while the other rows look for a part of the stored
        // text.
        if (c.expected == u"<absent>")
            EXPECT_EQ(text, c.expected);
        else
            EXPECT_TRUE(text.contains(c.expected)) << text.toStdString();
    }
}
