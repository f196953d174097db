// The settings the user changes at run time, against a real preference store in a temporary
// profile: a change is announced once, stored under its declared key, and seen by the other readers.

#include "app/streaming_app.h"
#include "platform/preference_store.h"
#include "services/playback_preferences.h"
#include "services/stored_settings.h"
#include "services/user_settings.h"
#include "support/temp_profile.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace quenna;

TEST(UserSettings, AChangeIsAnnouncedOnceAndSeenByEveryReader) {
    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    UserSettings userSettings(store);
    PlaybackPreferences playback(store, userSettings);
    const bool gpu = !PlaybackPreferences::hasRenderNode();
    const struct {
        const char* name;
        void (UserSettings::*changed)();
        std::function<void()> change;
        // Whether the other readers (the playback preferences, the store itself) see the new value.
        std::function<bool()> seen;
    } cases[] = {
        {"volume", &UserSettings::volumeChanged, [&] { userSettings.setVolume(0.25); },
         [&] {
             return playback.desktopVolume() == 0.25 && store.getDouble(settings::kVolume.key()) == 0.25;
         }},
        {"hardware decoding", &UserSettings::hardwareDecodingChanged,
         [&] { userSettings.setHardwareDecoding(gpu); },
         [&] {
             return playback.hardwareDecoding() == gpu &&
                    store.getBool(settings::kHardwareDecoding.key()) == gpu;
         }},
        {"autoplay next", &UserSettings::autoPlayNextChanged, [&] { userSettings.setAutoPlayNext(true); },
         [&] { return playback.autoPlayNext() && store.getBool(settings::kAutoPlayNext.key()) == true; }},
        {"theme mode", &UserSettings::themeModeChanged,
         [&] { userSettings.setThemeMode(QStringLiteral("dark")); },
         [&] { return store.getString(settings::kThemeMode.key()) == QStringLiteral("dark"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy announced(&userSettings, c.changed);
        EXPECT_FALSE(c.seen());
        c.change();
        EXPECT_TRUE(c.seen());
        EXPECT_EQ(announced.size(), 1);
        // The same value again changes nothing.
        c.change();
        EXPECT_EQ(announced.size(), 1);
    }
    // Changed through the playback preferences, as the player controls and the settings page do.
    QSignalSpy volume(&userSettings, &UserSettings::volumeChanged);
    playback.setDesktopVolume(0.5);
    EXPECT_EQ(userSettings.volume(), 0.5);
    EXPECT_EQ(volume.size(), 1);
}

TEST(UserSettings, TheWindowFollowsAThemeModeChangedElsewhere) {
    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    UserSettings userSettings(store);
    StreamingApp app(store, userSettings, StreamingApp::ThemeMode::System);
    QSignalSpy themeChanged(&app, &StreamingApp::themeChanged);
    userSettings.setThemeMode(QStringLiteral("dark"));
    EXPECT_EQ(app.themeMode(), StreamingApp::ThemeMode::Dark);
    EXPECT_TRUE(app.isDark());
    EXPECT_EQ(themeChanged.size(), 1);
    // A text that names no mode leaves the choice to the older switch, unset here: the system's.
    userSettings.setThemeMode(QStringLiteral("sepia"));
    EXPECT_EQ(app.themeMode(), StreamingApp::ThemeMode::System);
    EXPECT_EQ(themeChanged.size(), 2);
}
