// The profile's store under hostile conditions: a program killed while it saves, a disk that is
// full, a profile that cannot be written. Favorites, history, progress and settings stay as last
// acknowledged, the window is told what was lost, and what the services show is what the file holds.

#include "app/app_context.h"
#include "app/app_services.h"
#include "app/streaming_app.h"
#include "core/errors.h"
#include "models/video_summary.h"
#include "platform/preference_store.h"
#include "services/local_library_service.h"
#include "services/playback_preferences.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "views/library/library_pane_state.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sqlite3.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::runTask;

namespace {

const QString kSource = QStringLiteral("s");
constexpr int kFavoriteTitles = 7;
const std::chrono::seconds kDuration{100000};

VideoSummary title(const QString& id) {
    VideoSummary video;
    video.id = id;
    video.source = kSource;
    video.name = QStringLiteral("片名 ") + id;
    return video;
}

std::unique_ptr<AppContext> openProfile(const QString& dir) {
    AppContext::Overrides overrides;
    // Nothing here goes to the network; a closed port makes sure of it.
    overrides.builtinApiLists =
        QStringList{QStringLiteral("http://127.0.0.1:%1/api_list/").arg(testing_support::closedPort())};
    return AppContext::create(Paths(dir), std::move(overrides));
}

// What SQLite itself says of the file, on a connection of the test's own.
QString pragmaOf(const QString& file, const char* pragma) {
    sqlite3* db = nullptr;
    QString answer;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return answer;
}

// The state the profile holds after the writer's iterations 0..last (none for last < 0).
struct Expected {
    qint64 positionMs = -1; // -1: no progress, no history
    std::set<QString> favorites;
    StreamingApp::ThemeMode theme = StreamingApp::ThemeMode::System;
};

StreamingApp::ThemeMode themeOfIteration(qint64 i) {
    static const StreamingApp::ThemeMode modes[] = {
        StreamingApp::ThemeMode::Dark, StreamingApp::ThemeMode::Light, StreamingApp::ThemeMode::System};
    return modes[i % 3];
}

Expected expectedAfter(qint64 last) {
    Expected expected;
    for (qint64 i = 0; i <= last; ++i) {
        expected.positionMs = (30 + i) * 1000;
        const QString id = QStringLiteral("f%1").arg(i % kFavoriteTitles);
        if (!expected.favorites.erase(id))
            expected.favorites.insert(id);
        expected.theme = themeOfIteration(i);
    }
    return expected;
}

// One iteration of what a watching user's program stores: the detail page's progress save (the same
// two calls, in the same order, as its periodic and its closing save), a favorite toggled and a
// theme chosen. Each part is awaited, so that "ack" means every part is durable.
QCoro::Task<void> writeIteration(AppContext& context, qint64 i) {
    const std::chrono::microseconds position = std::chrono::seconds(30 + i);
    context.services().playback().setProgress(kSource, QStringLiteral("v"), 0, position, kDuration);
    co_await context.services().library().saveHistory(title(QStringLiteral("v")), 0, position, kDuration);
    (void)co_await context.services().library().toggleFavorite(
        title(QStringLiteral("f%1").arg(i % kFavoriteTitles)));
    co_await context.app().applyThemeMode(themeOfIteration(i));
}

// The part of the state that matched iteration acked or acked + 1; -2 when none did.
template <typename Value> qint64 matchingIteration(qint64 acked, const Value& actual, Value Expected::*part) {
    for (qint64 k : {acked, acked + 1})
        if (expectedAfter(k).*part == actual)
            return k;
    return -2;
}

// A tmpfs of its own, for a full disk and a read-only profile; the tests that need one skip
// without the right to mount.
class SmallDisk {
public:
    explicit SmallDisk(const char* size) : m_options(std::string("size=") + size) {
        const QByteArray path = QFile::encodeName(m_dir.path());
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, m_options.c_str()) == 0)
            m_mounted = true;
        else
            m_failure = std::strerror(errno);
    }
    ~SmallDisk() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& failure() const { return m_failure; }
    QString path() const { return m_dir.path(); }
    bool setReadOnly(bool readOnly) {
        return ::mount(nullptr, QFile::encodeName(m_dir.path()).constData(), nullptr,
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), m_options.c_str()) == 0;
    }
    // Writes a file until the disk refuses more; returns its path.
    QString fill() {
        const QString filler = path() + QStringLiteral("/filler");
        QFile file(filler);
        if (file.open(QIODevice::WriteOnly)) {
            const QByteArray block(4096, 'f');
            while (file.write(block) == block.size() && file.flush()) {
            }
        }
        return filler;
    }

private:
    QTemporaryDir m_dir;
    std::string m_options;
    bool m_mounted = false;
    std::string m_failure;
};

} // namespace

// Writers killed by SIGKILL at random moments of their saving, started again on the same profile
// each time: the file stays a sound database and holds every change a writer had acknowledged.
// The writer is this program started again: a fork of a process with threads may hang on a lock
// another thread held at that moment.
TEST(StorageFaults, KilledWritersLoseNoAcknowledgedChange) {
    const QString childProfile = qEnvironmentVariable("QUENNA_STORAGE_CHILD_PROFILE");
    if (!childProfile.isEmpty()) {
        auto context = openProfile(childProfile);
        for (qint64 i = qEnvironmentVariable("QUENNA_STORAGE_CHILD_FROM").toLongLong();; ++i) {
            runTask(writeIteration(*context, i));
            std::printf("ack %lld\n", static_cast<long long>(i));
            std::fflush(stdout);
        }
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    QTemporaryDir profile;
    const QString file = Paths(profile.path()).preferencesFile();
    qint64 from = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENNA_STORAGE_CHILD_PROFILE"), profile.path());
        env.insert(QStringLiteral("QUENNA_STORAGE_CHILD_FROM"), QString::number(from));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=StorageFaults.KilledWritersLoseNoAcknowledgedChange")});
        // Killed after a random number of iterations and a random part of the next one.
        const qint64 target = from + std::uniform_int_distribution<qint64>(1, 25)(random);
        qint64 acked = from - 1;
        const auto readAcknowledged = [&] {
            while (child.canReadLine())
                if (const QByteArray line = child.readLine().trimmed(); line.startsWith("ack "))
                    acked = line.mid(4).toLongLong();
        };
        while (acked < target && child.waitForReadyRead(60000))
            readAcknowledged();
        ASSERT_GE(acked, target) << "the writer stopped early";
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(60000));
        readAcknowledged(); // an acknowledgement written before the kill still counts
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

        EXPECT_EQ(pragmaOf(file, "PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_EQ(pragmaOf(file, "PRAGMA journal_mode"), QStringLiteral("wal"));
        auto context = openProfile(profile.path());
        LocalLibraryService& library = context->services().library();
        // Every part is as the last acknowledged iteration left it, or already one further.
        const auto progress = context->services().playback().progress(kSource, QStringLiteral("v"), 0);
        ASSERT_TRUE(progress);
        EXPECT_NE(matchingIteration(acked, qint64(progress->count()), &Expected::positionMs), -2)
            << "progress " << progress->count() << " after ack " << acked;
        const QList<LocalHistoryEntry> history = library.history(kSource);
        ASSERT_EQ(history.size(), 1);
        EXPECT_EQ(history[0].video.name, QStringLiteral("片名 v"));
        EXPECT_NE(matchingIteration(acked, history[0].positionMs, &Expected::positionMs), -2)
            << "history " << history[0].positionMs << " after ack " << acked;
        std::set<QString> favorites;
        for (const LocalFavoriteEntry& entry : library.favorites(kSource))
            favorites.insert(entry.video.id);
        const qint64 favoritesAt = matchingIteration(acked, favorites, &Expected::favorites);
        EXPECT_NE(favoritesAt, -2) << "favorites after ack " << acked;
        EXPECT_NE(matchingIteration(acked, context->app().themeMode(), &Expected::theme), -2)
            << "theme after ack " << acked;
        // A toggle is relative: the next writer goes on from the iteration the favorites show.
        from = std::max(favoritesAt, acked) + 1;
    }
}

// A full disk: every change fails with a notice for the window, what was stored stays, and what the
// services and the library pane show is what the file holds. Once there is room again, changes go
// through.
TEST(StorageFaults, AFullDiskLosesNothingAndTellsTheUser) {
    SmallDisk disk("256k");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs for a full disk (" << disk.failure() << "); needs root";
    const QString dir = disk.path() + QStringLiteral("/profile");
    auto context = openProfile(dir);
    LocalLibraryService& library = context->services().library();
    PlaybackPreferences& playback = context->services().playback();
    StreamingApp& app = context->app();
    runTask(library.toggleFavorite(title(QStringLiteral("a"))));
    runTask(library.toggleFavorite(title(QStringLiteral("b"))));
    playback.setProgress(kSource, QStringLiteral("v"), 0, 40s, kDuration);
    runTask(library.saveHistory(title(QStringLiteral("v")), 0, 40s, kDuration));
    runTask(app.applyThemeMode(StreamingApp::ThemeMode::Dark));
    LibraryPaneState pane;
    pane.setServices(&context->services());
    pane.setKind(LibraryPaneState::Kind::History);
    pane.setSourceId(kSource);
    pane.componentComplete();
    ASSERT_EQ(pane.count(), 1);

    const QString filler = disk.fill();
    QSignalSpy notices(&app, &StreamingApp::storageFailed);
    const struct {
        const char* name;
        std::function<QCoro::Task<void>()> change;
    } changes[] = {
        {"favorite toggled",
         [&]() -> QCoro::Task<void> { (void)co_await library.toggleFavorite(title("c")); }},
        {"progress saved",
         [&]() -> QCoro::Task<void> {
             playback.setProgress(kSource, QStringLiteral("v"), 0, 90s, kDuration);
             co_await library.saveHistory(title(QStringLiteral("v")), 0, 90s, kDuration);
         }},
        {"history cleared", [&]() -> QCoro::Task<void> { co_await library.clearHistory(kSource); }},
        {"history cleared in its pane", [&]() -> QCoro::Task<void> { co_await pane.clearList(); }},
        {"theme chosen",
         [&]() -> QCoro::Task<void> { co_await app.applyThemeMode(StreamingApp::ThemeMode::Light); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const qsizetype before = notices.size();
        try {
            runTask(c.change());
        } catch (const StorageError&) {
            // the services raise it; the pane and the theme take it themselves
        }
        ASSERT_EQ(notices.size(), before + 1);
        EXPECT_EQ(notices.last().at(0).toString(), StreamingApp::kDiskFullNotice);
        // Nothing of the failed change is shown.
        QStringList favorites;
        for (const LocalFavoriteEntry& entry : library.favorites(kSource))
            favorites.append(entry.video.id);
        EXPECT_EQ(favorites, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        ASSERT_EQ(library.history(kSource).size(), 1);
        EXPECT_EQ(library.history(kSource)[0].positionMs, 40000);
        EXPECT_EQ(playback.progress(kSource, QStringLiteral("v"), 0), 40000ms);
        EXPECT_EQ(pane.count(), 1);
    }
    EXPECT_EQ(pragmaOf(context->preferences().path(), "PRAGMA integrity_check"), QStringLiteral("ok"));

    ASSERT_TRUE(QFile::remove(filler));
    runTask(library.toggleFavorite(title(QStringLiteral("c"))));
    EXPECT_EQ(notices.size(), qsizetype(std::size(changes)));
    context.reset();
    context = openProfile(dir);
    EXPECT_EQ(context->services().library().favorites(kSource).size(), 3);
    EXPECT_EQ(context->services().library().history(kSource).size(), 1);
    EXPECT_EQ(context->services().playback().progress(kSource, QStringLiteral("v"), 0), 40000ms);
    EXPECT_EQ(context->app().themeMode(), StreamingApp::ThemeMode::Dark);
}

// A profile that cannot be written still starts with everything it holds and says so; every change
// fails with the same notice and leaves the file as it was.
TEST(StorageFaults, AReadOnlyProfileStartsWithItsDataAndANotice) {
    SmallDisk disk("1m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs to make read-only (" << disk.failure() << "); needs root";
    const QString dir = disk.path() + QStringLiteral("/profile");
    {
        auto context = openProfile(dir);
        runTask(context->services().library().toggleFavorite(title(QStringLiteral("a"))));
        context->services().playback().setProgress(kSource, QStringLiteral("v"), 0, 40s, kDuration);
        runTask(context->services().library().saveHistory(title(QStringLiteral("v")), 0, 40s, kDuration));
        runTask(context->app().applyThemeMode(StreamingApp::ThemeMode::Dark));
    }
    ASSERT_TRUE(disk.setReadOnly(true));

    auto context = openProfile(dir);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->preferences().isReadOnly());
    EXPECT_EQ(context->app().readOnlyNotice(), StreamingApp::kReadOnlyNotice);
    LocalLibraryService& library = context->services().library();
    EXPECT_EQ(library.favorites(kSource).size(), 1);
    EXPECT_EQ(library.history(kSource).size(), 1);
    EXPECT_EQ(context->services().playback().progress(kSource, QStringLiteral("v"), 0), 40000ms);
    EXPECT_EQ(context->app().themeMode(), StreamingApp::ThemeMode::Dark);

    QSignalSpy notices(&context->app(), &StreamingApp::storageFailed);
    EXPECT_THROW(runTask(library.toggleFavorite(title(QStringLiteral("b")))), StorageError);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.last().at(0).toString(), StreamingApp::kReadOnlyNotice);
    EXPECT_EQ(library.favorites(kSource).size(), 1);

    context.reset();
    ASSERT_TRUE(disk.setReadOnly(false));
    context = openProfile(dir);
    EXPECT_FALSE(context->preferences().isReadOnly());
    EXPECT_EQ(context->app().readOnlyNotice(), QString());
    EXPECT_EQ(context->services().library().favorites(kSource).size(), 1);
    EXPECT_EQ(pragmaOf(context->preferences().path(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}
