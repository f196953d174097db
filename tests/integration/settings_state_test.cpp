// The settings destination driven without a window against the demo catalog service and a real
// profile: cache cleaning, service discovery and restoring service with a recovery code.

#include "app/app_context.h"
#include "app/app_services.h"
#include "app/streaming_app.h"
#include "platform/image_cache.h"
#include "platform/preference_store.h"
#include "screens/home/home_screen_state.h"
#include "screens/home/settings_state.h"
#include "services/ad_service.h"
#include "services/endpoint_manager.h"
#include "services/local_library_service.h"
#include "services/playback_preferences.h"
#include "services/runtime_config_service.h"
#include "services/stored_settings.h"
#include "support/demo_harness.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

using Step = QPair<bool, QString>; // busy flag and status text

// Fixture that gives a test its own demo server, profile and application context, with the home
// screen state wired to them. The links a test opens collect in opened and the status changes in
// steps, so a test drives an action, then compares these lists with what the user should have
// seen. The constructor does not start the application up; a test that needs a loaded catalog
// calls startUp() first.
class SettingsStateTest : public ::testing::Test {
protected:
    // An empty list stands for the demo server's own directory; a derived fixture passes other
    // addresses instead. The initializers rely on the member order: server and profile exist
    // before the context is made from them, and state exists before settings is bound to its part.
    explicit SettingsStateTest(QStringList directories = {})
        : context(AppContext::create(
              profile.paths(),
              {.builtinApiLists = directories.isEmpty() ? QStringList{server.directory(0)} : directories,
               .launcher =
                   [this](const QUrl& url) {
                       // The address is recorded before the verdict, so a link that fails to open
                       // is still counted in opened.
                       opened.append(url);
                       // A desktop without a browser for this one host.
                       return url.host() != u"no-browser.example";
                   }}))
        , settings(*state.settings()) {
        state.setServices(&context->services());
        // Every distinct status the user would see, in order.
        const auto record = [this] {
            // Both signals lead here and the flag and text are read together, so one change
            // announced by two signals gives one entry. If the flag changed with the old text
            // still showing when a signal came, that pair would be an extra entry, and the tests
            // that compare the whole list would fail.
            const Step step{state.startup()->settingsBusy(), state.startup()->statusText()};
            if (steps.isEmpty() || steps.last() != step)
                steps.append(step);
        };
        QObject::connect(state.startup(), &StartupSequence::settingsBusyChanged, &state, record);
        QObject::connect(state.startup(), &StartupSequence::statusTextChanged, &state, record);
    }

    // The body runs while the members are still alive, so an ad refresh in the background gets up
    // to 30 seconds to finish before the services and the server it uses are destroyed.
    ~SettingsStateTest() override {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
    }

    // Starts up and waits for the ad pack, so that there are ad files to clean.
    void startUp() {
        // Start-up can return while the ad pack is still being fetched, hence the separate wait.
        // Clearing steps at the end lets a test compare only what its own action reports. A failed
        // ASSERT here leaves this helper but not the calling test, which then goes on with steps
        // uncleared.
        runTask(state.startup()->startUp());
        ASSERT_FALSE(state.catalog()->hasError()) << state.catalog()->error().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !context->services().ads().isRefreshing(); }, 30000));
        steps.clear();
    }

    QList<Step> stepsSince(qsizetype from) const { return steps.mid(from); }

    // Counts files at any depth but not the directories, so a cache that keeps its empty folders
    // still counts as 0, as does a path that does not exist.
    static qsizetype filesUnder(const QString& path) {
        qsizetype count = 0;
        for (QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++count;
        return count;
    }

    // Copies the entries, so the result stays as it was when the store changes later. Two
    // snapshots are equal only with the same keys and values in the same order.
    std::vector<std::pair<QString, PreferenceStore::Value>> preferences() const {
        std::vector<std::pair<QString, PreferenceStore::Value>> all;
        for (const auto& entry : context->preferences().entries())
            all.emplace_back(entry.key, entry.value);
        return all;
    }

    // Members are destroyed in reverse order: state goes before the context whose services it
    // uses, and the profile and the server outlive both.
    testing_support::DemoServer server;
    testing_support::TempProfile profile;
    QList<QUrl> opened;
    std::unique_ptr<AppContext> context;
    HomeScreenState state;
    // Owned by state; valid only as long as state is.
    SettingsState& settings;
    QList<Step> steps;
};

// A profile whose only built-in directory never answers: the service is down until restored.
class SettingsRecoveryTest : public SettingsStateTest {
protected:
    // The demo server still runs beside the dead directory. Its recoveryCode() is what lets these
    // tests get from a failed start-up to a working service.
    SettingsRecoveryTest() : SettingsStateTest({QStringLiteral("http://127.0.0.1:1/api_list/")}) {}
};

// The busy pairs that open a cleaning and a search. A finished action must add one more pair with
// the flag false, so a list of exactly two entries also shows that the page was released.
const Step kCleaning{true, QStringLiteral("正在清理缓存...")};
const Step kSearching{true, QStringLiteral("正在查找服务...")};

} // namespace

TEST_F(SettingsStateTest, OpeningReadsTheStoredConfigurationAndTheUpdateState) {
    // Set before start-up, because start-up is what reads the remote configuration. The update
    // tile and its texts are then checked without opening the settings.
    server.admin(QStringLiteral("config"), {{QStringLiteral("latest_version"), QStringLiteral("99.0.0")}});
    startUp();
    EXPECT_TRUE(settings.tile(SettingsState::Update).attention);
    EXPECT_EQ(settings.updateHeading(), QStringLiteral("有新版可用"));
    EXPECT_EQ(settings.updateText(), QStringLiteral("建议下载新版。"));
    EXPECT_TRUE(settings.updateVersionLine().startsWith(QStringLiteral("新版本 99.0.0")))
        << settings.updateVersionLine().toStdString();

    // Written after start-up: only the next opening sees it.
    PreferenceStore& store = context->preferences();
    // The spaces around the address are deliberate: the page must show and open it trimmed.
    store.setString(settings::kSupportAddress.key(), QStringLiteral("  https://help.example/desk  "));
    store.setStringList(settings::kReleasePages.key(),
                        {QStringLiteral("https://one.example/"), QStringLiteral("https://two.example/")});
    state.openSettings();
    EXPECT_EQ(state.shell()->destination(), ShellDestinations::Settings);
    EXPECT_EQ(settings.supportAddress(), QStringLiteral("https://help.example/desk"));

    // Opening the support tile launches its address at once, while the pages tile only lists its
    // links. With the two page calls below that makes three launches, not four.
    settings.openTile(SettingsState::Support);
    settings.openTile(SettingsState::Pages);
    EXPECT_EQ(settings.pageLabels(), (QStringList{QStringLiteral("网址1"), QStringLiteral("网址2")}));
    settings.openPublicationPage(1);
    settings.openDownloadPage(0);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://help.example/desk")));
    EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://two.example/")));
    // The download page is checked against the list held by the start-up sequence, not against the
    // release pages stored above.
    EXPECT_EQ(opened[2], QUrl(state.startup()->downloadPages().first()));
}

TEST_F(SettingsStateTest, CleaningEmptiesImageAndAdCachesAndKeepsEveryPreference) {
    startUp();
    // Data the user keeps: a recovery directory list, a favorite, the theme.
    runTask(context->endpoints().importRecoveryCode(server.recoveryCode()));
    // The favorite and the theme go through the same calls the application uses, so the snapshot
    // taken later holds entries in their real stored form.
    runTask(context->services().library().toggleFavorite(state.catalog()->videos().first()));
    runTask(context->app().applyThemeMode(StreamingApp::ThemeMode::Dark));
    ImageCache& images = context->images();
    for (const VideoSummary& video : state.catalog()->videos().mid(0, 3))
        runTask(images.load(QUrl(video.image), QSize(200, 300)));
    AdService& ads = context->services().ads();
    // These four checks make sure there is something to clean in memory, on disk and in the ad
    // pack. Without them the zero counts after the cleaning would prove nothing.
    ASSERT_GT(images.memoryCount(), 0);
    ASSERT_GT(images.diskUsage(), 0);
    ASSERT_FALSE(ads.items().isEmpty());
    ASSERT_GT(filesUnder(ads.rootPath()), 0);
    // Taken after the recovery code, the favorite and the theme are stored, so losing one of them
    // would show as a difference. The steps are cleared for the same reason: the setup may have
    // changed the status.
    const auto before = preferences();
    steps.clear();

    runTask(settings.clearNonCoreCache());

    EXPECT_EQ(steps, (QList<Step>{kCleaning, {false, QStringLiteral("缓存已清理")}}));
    EXPECT_EQ(images.memoryCount(), 0);
    EXPECT_EQ(images.diskUsage(), 0);
    EXPECT_EQ(filesUnder(images.diskDirectory()), 0);
    EXPECT_TRUE(ads.items().isEmpty());
    EXPECT_EQ(filesUnder(ads.rootPath()), 0);
    EXPECT_TRUE(preferences() == before);
}

TEST_F(SettingsStateTest, ACleaningStepThatFailsIsReportedAndTheTilesComeBack) {
    startUp();
    // One loaded image fills the memory cache and creates the disk directory that is moved away
    // below.
    runTask(context->images().load(QUrl(state.catalog()->videos().first().image), QSize(200, 300)));
    // The image cache directory is a link to a directory elsewhere: its files can go, the
    // directory itself cannot, so emptying the disk cache fails whoever runs the test.
    const QString cache = context->images().diskDirectory();
    const QString elsewhere = profile.dir() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().rename(cache, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, cache));

    runTask(settings.clearNonCoreCache());

    EXPECT_EQ(steps, (QList<Step>{kCleaning, {false, QStringLiteral("缓存清理未完全完成，可以稍后重试")}}));
    EXPECT_EQ(context->images().memoryCount(), 0); // the steps before the failure stay done
    // The tiles must be usable again after a failure too, or the user could not follow the advice
    // to retry.
    EXPECT_EQ(settings.tile(SettingsState::ClearCache).available, true);
    EXPECT_EQ(settings.tile(SettingsState::Discover).available, true);
}

TEST_F(SettingsStateTest, DiscoveryReportsWhatItFound) {
    startUp();
    runTask(settings.discoverAvailableServices());
    EXPECT_EQ(steps, (QList<Step>{kSearching, {false, QStringLiteral("已找到可用服务")}}));
    EXPECT_FALSE(state.catalog()->categoryNames().isEmpty());

    // The directories answer but no node of the selected source does: the resolve fails.
    server.admin(QStringLiteral("error"),
                 {{QStringLiteral("target"), context->endpoints().selectedSourceId().value()},
                  {QStringLiteral("status"), QStringLiteral("503")}});
    steps.clear();
    runTask(settings.discoverAvailableServices());
    EXPECT_EQ(steps, (QList<Step>{kSearching, {false, QStringLiteral("未找到可用服务，请稍后重试")}}));
}

TEST_F(SettingsRecoveryTest, DiscoveryWithNothingFound) {
    // Nothing answers: the start-up scan fails and leaves the source table empty.
    auto scan = context->endpoints().refreshSources(true);
    // The scan begins when it is called, not when it is awaited. This check proves that it is
    // still running when the search starts, which is the case the first half of the test is about.
    ASSERT_TRUE(context->endpoints().isRefreshing());
    runTask(settings.discoverAvailableServices());
    // The scan's own task is kept and awaited here, so its failure reaches its caller even though
    // the search ran alongside it.
    EXPECT_ANY_THROW(runTask(std::move(scan)));
    EXPECT_EQ(steps, (QList<Step>{kSearching, {false, QStringLiteral("未找到可用服务")}}));

    // Searching again scans again and fails.
    steps.clear();
    runTask(settings.discoverAvailableServices());
    // The ending differs from the first search: meeting a scan that was already under way gave the
    // short text, while a search that runs its own scan and sees it fail also advises a retry.
    EXPECT_EQ(steps, (QList<Step>{kSearching, {false, QStringLiteral("未找到可用服务，请稍后重试")}}));
}

TEST_F(SettingsStateTest, OneActionAtATime) {
    startUp();
    // The search runs up to its first wait before the call returns, so the busy flag is already
    // set on the next line. Holding the task keeps the search open while the second action is
    // tried.
    auto searching = settings.discoverAvailableServices();
    EXPECT_TRUE(state.startup()->settingsBusy());
    EXPECT_FALSE(settings.tile(SettingsState::Discover).available);
    EXPECT_FALSE(settings.tile(SettingsState::ClearCache).available);
    // Ads must be present, or an unchanged count after the refused cleaning would say nothing.
    const qsizetype adsBefore = context->services().ads().items().size();
    ASSERT_GT(adsBefore, 0);
    runTask(settings.clearNonCoreCache()); // refused while the search runs
    EXPECT_EQ(context->services().ads().items().size(), adsBefore);
    runTask(std::move(searching));
    // Only the search's two pairs are listed, so the refused cleaning left no status of its own.
    EXPECT_EQ(steps, (QList<Step>{kSearching, {false, QStringLiteral("已找到可用服务")}}));
    EXPECT_TRUE(settings.tile(SettingsState::ClearCache).available);
}

TEST_F(SettingsRecoveryTest, ARejectedCodeKeepsTheTextAndShowsTheError) {
    runTask(state.startup()->startUp());
    ASSERT_TRUE(state.catalog()->hasError());
    // Kept to show that a rejected code reports its error in the panel alone and leaves the page's
    // status line as it was.
    const QString status = state.startup()->statusText();
    settings.openTile(SettingsState::Restore);
    // The last two inputs are blank text and a real code that lacks its final three characters.
    // The text must come back exactly as typed, line breaks included, so the user can correct it.
    for (const QString& typed : {QStringLiteral("STR1:bm90IGEgY29kZQ\n"), QStringLiteral("  \n"),
                                 server.recoveryCode().chopped(3)}) {
        settings.setRecoveryText(typed);
        runTask(settings.importRecoveryCode());
        EXPECT_EQ(settings.recoveryError(), QStringLiteral("恢复失败，请检查恢复码")) << typed.toStdString();
        EXPECT_EQ(settings.recoveryText(), typed);
        EXPECT_FALSE(settings.recoveryBusy());
        EXPECT_EQ(settings.recoveryButtonText(), QStringLiteral("恢复服务"));
    }
    EXPECT_EQ(state.startup()->statusText(), status);
    EXPECT_TRUE(state.catalog()->hasError());
}

TEST_F(SettingsRecoveryTest, ACodeWithBlankLinesAroundRestoresAndStartsUpAgain) {
    runTask(state.startup()->startUp());
    ASSERT_TRUE(state.catalog()->hasError());
    ASSERT_TRUE(context->endpoints().sources().isEmpty());
    // Watching starts before the import, since the request to close the panel is sent during it.
    QSignalSpy closes(&settings, &SettingsState::recoveryPanelCloseRequested);
    settings.openTile(SettingsState::Restore);
    settings.setRecoveryText(QStringLiteral("\n\n  ") + server.recoveryCode() + QStringLiteral("  \n\n"));

    runTask(settings.importRecoveryCode());

    EXPECT_EQ(closes.count(), 1);
    EXPECT_TRUE(settings.recoveryText().isEmpty()); // released with the panel
    EXPECT_TRUE(settings.recoveryError().isEmpty());
    // Looked up rather than compared as a whole list: steps was not cleared after the failed
    // start-up, and the start-up that follows the restore can add entries too.
    EXPECT_TRUE(steps.contains(Step{false, QStringLiteral("恢复成功")}));
    // The start-up sequence ran again, now against the restored directories.
    EXPECT_FALSE(state.catalog()->loading());
    EXPECT_FALSE(state.catalog()->hasError()) << state.catalog()->error().toStdString();
    EXPECT_FALSE(context->endpoints().sources().isEmpty());
    EXPECT_FALSE(state.catalog()->videos().isEmpty());
    EXPECT_FALSE(state.catalog()->categoryNames().isEmpty());
}

TEST_F(SettingsStateTest, TheAboutPanelNamesTheBuildAndTheDataFolder) {
    startUp();
    // Opening the panel must announce the details once, so a view bound to them reads the lines
    // afresh.
    QSignalSpy details(&settings, &SettingsState::aboutDetailsChanged);
    settings.openTile(SettingsState::About);
    EXPECT_EQ(details.size(), 1);
    const QStringList lines = settings.aboutDetails();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], QStringLiteral("Qt：") + QString::fromLatin1(qVersion()));
    // Only the start is compared, since the rest depends on the libmpv that is installed.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("libmpv：mpv "))) << lines[2].toStdString();
    // Unset, the setting follows whether the machine has a render node.
    EXPECT_EQ(lines[3], PlaybackPreferences::hasRenderNode()
                            ? QStringLiteral("解码方式：硬件解码优先（不可用时使用软件解码）")
                            : QStringLiteral("解码方式：软件解码"));
    // No player has opened anything in this test, so there is no decoder in use to name.
    EXPECT_EQ(lines[4], QStringLiteral("当前解码器：本次尚未播放"));
    EXPECT_EQ(settings.dataFolder(), QDir::toNativeSeparators(context->paths().appDataDir()));
}

TEST_F(SettingsStateTest, AnAddressTheDesktopCannotOpenIsToldToTheUser) {
    startUp();
    QSignalSpy notices(&context->app(), &StreamingApp::linkFailed);
    context->preferences().setString(settings::kSupportAddress.key(),
                                     QStringLiteral("https://no-browser.example/help"));
    // Opening the settings reads the stored address again. Without it the page would still hold
    // what it had before the line above.
    state.openSettings();
    settings.openSupport();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0][0].toString(),
              QStringLiteral("无法打开浏览器，请手动访问：https://no-browser.example/help"));
    // An address that opens says nothing.
    settings.openDownloadPage(0);
    EXPECT_EQ(notices.size(), 1);
}

// The signals are held as SIGNAL() strings so that both switches fit one table, although each has
// its own signal.
TEST_F(SettingsStateTest, ThePlaybackSwitchesStartAtTheirDefaultsAndAreStored) {
    const struct {
        const char* name;
        std::function<bool()> read;
        std::function<void(bool)> write;
        const char* changed;
        QString key;
        bool byDefault;
    } switches[] = {
        {"自动播放下一集", [&] { return settings.autoPlayNext(); },
         [&](bool on) { settings.setAutoPlayNext(on); }, SIGNAL(autoPlayNextChanged()),
         settings::kAutoPlayNext.key(), false},
        // Hardware decoding is on where the machine has a render node.
        {"硬件解码", [&] { return settings.hardwareDecoding(); },
         [&](bool on) { settings.setHardwareDecoding(on); }, SIGNAL(hardwareDecodingChanged()),
         settings::kHardwareDecoding.key(), PlaybackPreferences::hasRenderNode()},
    };
    for (const auto& c : switches) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.read(), c.byDefault);
        QSignalSpy changes(&settings, c.changed);
        // With a default of false the writes are true, true, false. The first and third change the
        // value and the second repeats it, which gives the 2 announcements expected below. The
        // last write also shows that a value equal to the default is really stored.
        for (const bool on : {!c.byDefault, !c.byDefault, c.byDefault}) {
            c.write(on);
            EXPECT_EQ(c.read(), on);
            EXPECT_EQ(context->preferences().getBool(c.key), on);
        }
        // Turned over twice, it says so once.
        EXPECT_EQ(changes.size(), 2);
    }
    // The about panel names the decoding asked for.
    settings.setHardwareDecoding(true);
    EXPECT_EQ(settings.aboutDetails().value(3),
              QStringLiteral("解码方式：硬件解码优先（不可用时使用软件解码）"));
}

TEST_F(SettingsStateTest, APlaybackSwitchChangedElsewhereShowsAtOnce) {
    PlaybackPreferences& playback = context->services().playback();
    // The opposite of the machine's default, so that the write is a real change everywhere: with a
    // render node the switch starts on and is turned off, without one it starts off and is turned
    // on.
    const bool gpu = !PlaybackPreferences::hasRenderNode();
    const struct {
        const char* name;
        std::function<bool()> read;
        std::function<void()> changeElsewhere;
        const char* changed;
        bool after;
    } switches[] = {
        {"自动播放下一集", [&] { return settings.autoPlayNext(); }, [&] { playback.setAutoPlayNext(true); },
         SIGNAL(autoPlayNextChanged()), true},
        {"硬件解码", [&] { return settings.hardwareDecoding(); }, [&] { playback.setHardwareDecoding(gpu); },
         SIGNAL(hardwareDecodingChanged()), gpu},
    };
    for (const auto& c : switches) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.read(), c.after); // read once, so the page holds it
        QSignalSpy changes(&settings, c.changed);
        // The change goes to the preferences service and not through the page's setter, so the
        // page can only learn of it from the service. One signal must follow, and the next read
        // must give the new value.
        c.changeElsewhere();
        EXPECT_EQ(changes.size(), 1);
        EXPECT_EQ(c.read(), c.after);
    }
}
