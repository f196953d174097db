/*
 * Checks the rules for stored playback state: how far an episode was watched, the volume, and
 * whether the next episode starts by itself. Each test opens a real preference file in a temporary
 * profile and puts the settings objects on top of it. Values are written through
 * PlaybackPreferences and read back from the store, or the other way round, so that the rule for
 * writing and the rule for reading are tested apart. Where a value must last, the first set of
 * objects is destroyed and a second one opens the same file.
 */
#include "core/errors.h"
#include "platform/preference_store.h"
#include "services/playback_preferences.h"
#include "services/progress_key.h"
#include "services/stored_settings.h"
#include "services/user_settings.h"
#include "support/temp_profile.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace quenna;
using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(PlaybackPreferences, ProgressRules) {
    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    UserSettings userSettings(store);
    PlaybackPreferences prefs(store, userSettings);
    // The parts are joined with dots and a dot inside an id is kept as it is, so "v.1" with
    // episode 3 ends in "v.1.3".
    EXPECT_EQ(progressKey(QStringLiteral("src"), QStringLiteral("v.1"), 3),
              QStringLiteral("streaming.progress.src.v.1.3"));

    const struct {
        const char* name;
        microseconds position;
        microseconds duration;
        std::optional<qint64> stored; // what is stored afterwards, starting from 100000 ms
    } cases[] = {
        {"under 30 s leaves the entry alone", 29'999'000us, 1000s, 100000},
        {"exactly 30 s is stored", 30s, 1000s, 30000},
        {"positions are truncated to milliseconds", 31'234'999us, 0us, 31234},
        {"one millisecond short of 95 % is stored", 949'999ms, 1000s, 949999},
        {"95 % removes the entry", 950s, 1000s, std::nullopt},
        {"unknown duration stores", 5000s, 0us, 5000000},
        // 95 % of 31 581 ms is 30 001.95 (threshold 30 002); of 31 590 ms exactly 30 010.5 (threshold 30
        // 011).
        {"below a threshold rounded up", 30'001ms, 31'581ms, 30001},
        {"at a threshold rounded up", 30'002ms, 31'581ms, std::nullopt},
        {"below a half rounded away from zero", 30'010ms, 31'590ms, 30010},
        {"at a half rounded away from zero", 30'011ms, 31'590ms, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same entry, so three results can be told apart: 100000 means
        // left alone, another number means stored, and no value means removed.
        store.setInt(progressKey(QStringLiteral("s"), QStringLiteral("v"), 0), 100000);
        prefs.setProgress(QStringLiteral("s"), QStringLiteral("v"), 0, c.position, c.duration);
        const auto stored = prefs.progress(QStringLiteral("s"), QStringLiteral("v"), 0);
        // Turns the duration into a plain number, keeping "no entry" as it is, so that it can be
        // compared with the table.
        EXPECT_EQ(stored ? std::optional<qint64>(stored->count()) : std::nullopt, c.stored);
    }
}

TEST(PlaybackPreferences, EpisodesKeepSeparateEntriesAndSurviveReopening) {
    testing_support::TempProfile profile;
    {
        PreferenceStore store(profile.paths().preferencesFile());
        UserSettings userSettings(store);
        PlaybackPreferences prefs(store, userSettings);
        EXPECT_EQ(prefs.progress(QStringLiteral("s"), QStringLiteral("v"), 0), std::nullopt);
        prefs.setProgress(QStringLiteral("s"), QStringLiteral("v"), 0, 40s, 100s);
        prefs.setProgress(QStringLiteral("s"), QStringLiteral("v"), 1, 50s, 100s);
        // At 20 s this is below the 30 s minimum, so no entry is made, although 80 % of the
        // episode has been played.
        prefs.setProgress(QStringLiteral("s"), QStringLiteral("short"), 0, 20s, 25s);
    }
    PreferenceStore store(profile.paths().preferencesFile());
    UserSettings userSettings(store);
    PlaybackPreferences prefs(store, userSettings);
    EXPECT_EQ(prefs.progress(QStringLiteral("s"), QStringLiteral("v"), 0), milliseconds(40000));
    EXPECT_EQ(prefs.progress(QStringLiteral("s"), QStringLiteral("v"), 1), milliseconds(50000));
    EXPECT_EQ(prefs.progress(QStringLiteral("s"), QStringLiteral("short"), 0), std::nullopt);
    // Read by its literal key, which pins the form of the key and the unit, milliseconds, in the
    // file.
    EXPECT_EQ(store.getInt(QStringLiteral("streaming.progress.s.v.1")), 50000);
}

TEST(PlaybackPreferences, VolumeIsClamped) {
    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    UserSettings userSettings(store);
    PlaybackPreferences prefs(store, userSettings);
    EXPECT_EQ(prefs.desktopVolume(), std::nullopt);
    // Values outside 0 to 1 move to the nearer end, and one that is not a number is stored as full
    // volume.
    const struct {
        double written;
        std::optional<double> stored;
    } writes[] = {{-0.2, 0.0}, {0.35, 0.35}, {1.5, 1.0}, {std::nan(""), 1.0}};
    for (const auto& w : writes) {
        prefs.setDesktopVolume(w.written);
        // Asks the store directly: reading through prefs would limit the value again and hide a
        // missing limit on writing.
        EXPECT_EQ(store.getDouble(QStringLiteral("streaming.playback.volume.v1")), w.stored) << w.written;
    }
    // Written by an older or foreign writer.
    const struct {
        double stored;
        double read;
    } reads[] = {{1.7, 1.0}, {-3.0, 0.0}, {0.5, 0.5}};
    for (const auto& r : reads) {
        // Goes past the setter, so values out of range really reach the file and the limit on
        // reading is what gets tested.
        store.setDouble(settings::kVolume.key(), r.stored);
        EXPECT_EQ(prefs.desktopVolume(), r.read) << r.stored;
    }
    // A value of another kind reads as no stored volume rather than stopping the player.
    store.setString(settings::kVolume.key(), QStringLiteral("loud"));
    EXPECT_EQ(prefs.desktopVolume(), std::nullopt);
}

TEST(PlaybackPreferences, PlayingOnToTheNextEpisodeIsOffUntilChosenAndKept) {
    testing_support::TempProfile profile;
    {
        PreferenceStore store(profile.paths().preferencesFile());
        UserSettings userSettings(store);
        PlaybackPreferences prefs(store, userSettings);
        // Nothing is stored yet, so this is the default.
        EXPECT_FALSE(prefs.autoPlayNext());
        prefs.setAutoPlayNext(true);
    }
    PreferenceStore store(profile.paths().preferencesFile());
    UserSettings userSettings(store);
    PlaybackPreferences prefs(store, userSettings);
    EXPECT_TRUE(prefs.autoPlayNext());
    EXPECT_EQ(store.getBool(settings::kAutoPlayNext.key()), true);
    // Switching off again after a stored true shows that the setting is not a one-way choice.
    prefs.setAutoPlayNext(false);
    EXPECT_FALSE(prefs.autoPlayNext());
}
