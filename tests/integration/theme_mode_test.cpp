/*
 * Checks how the theme mode is resolved from stored preferences, switched and kept, and how the
 * light and dark palettes and their blend come out. The text under the mode key wins when it is
 * exactly one of the known names; otherwise an older boolean decides, and with neither the mode is
 * System. Switching runs through a StreamingApp over a PreferenceStore, and a second store then
 * reads the same file back. The palette tests use AppTheme values alone.
 */
#include "app/streaming_app.h"
#include "core/app_theme.h"
#include "platform/preference_store.h"
#include "services/stored_settings.h"
#include "services/user_settings.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QColor>
#include <QCoroTask>
#include <gtest/gtest.h>

using namespace quenna;
using Mode = StreamingApp::ThemeMode;

TEST(ThemeMode, ResolvedFromStoredKeys) {
    const struct {
        std::optional<QString> mode;
        std::optional<bool> dark;
        Mode expected;
    } cases[] = {
        {std::nullopt, std::nullopt, Mode::System},     {QStringLiteral("light"), true, Mode::Light},
        {QStringLiteral("Dark"), false, Mode::Light},   {QStringLiteral("whatever"), false, Mode::Light},
        {QStringLiteral("whatever"), true, Mode::Dark}, {std::nullopt, true, Mode::Dark},
        {QStringLiteral("system"), true, Mode::System}, {QStringLiteral("dark"), false, Mode::Dark},
    };
    // A fresh profile for each row keeps its keys out of the next. "Dark" with false gives Light
    // because the capital letter makes it an unknown name, so the boolean decides; "dark" with
    // false gives Dark.
    for (const auto& c : cases) {
        testing_support::TempProfile profile;
        PreferenceStore store(profile.paths().preferencesFile());
        if (c.mode)
            store.setString(settings::kThemeMode.key(), *c.mode);
        if (c.dark)
            store.setBool(settings::kLegacyDark.key(), *c.dark);
        EXPECT_EQ(StreamingApp::resolveThemeMode(store), c.expected)
            << c.mode.value_or(QStringLiteral("-")).toStdString();
    }
}

TEST(ThemeMode, ToggleAndPersistence) {
    // Declared outside the inner block so that the preferences file outlives the first store,
    // which is destroyed before the file is opened again.
    testing_support::TempProfile profile;
    {
        PreferenceStore store(profile.paths().preferencesFile());
        // True contradicts the final Light: if the stored text were lost, the reopened store would
        // resolve to Dark.
        store.setBool(settings::kLegacyDark.key(), true);
        UserSettings userSettings(store);
        StreamingApp app(store, userSettings, Mode::System);
        int changes = 0;
        QObject::connect(&app, &StreamingApp::themeChanged, [&] { ++changes; });
        testing_support::runTask(app.switchTheme());
        EXPECT_EQ(app.themeMode(), Mode::Dark);
        EXPECT_TRUE(app.isDark());
        testing_support::runTask(app.switchTheme());
        EXPECT_EQ(app.themeMode(), Mode::Light);
        EXPECT_FALSE(app.isDark());
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(store.getString(settings::kThemeMode.key()), QStringLiteral("light"));
        // The older key is never touched.
        EXPECT_EQ(store.getBool(settings::kLegacyDark.key()), true);
    }
    // The next start uses the stored string and ignores the boolean.
    PreferenceStore reopened(profile.paths().preferencesFile());
    EXPECT_EQ(StreamingApp::resolveThemeMode(reopened), Mode::Light);
}

TEST(ThemeMode, ThemesCarryTheirOverrides) {
    const AppTheme light = AppTheme::light();
    const AppTheme dark = AppTheme::dark();
    EXPECT_EQ(light.surface, QColor(Qt::white));
    EXPECT_EQ(light.surfaceContainerHigh, QColor(QRgb(0xF8FAFC)));
    EXPECT_EQ(dark.primary, QColor(QRgb(0x168CFF)));
    EXPECT_EQ(dark.pageBackground, QColor(QRgb(0x07111F)));
    // fromRgba keeps the alpha byte, here 0xF2; the QColor(QRgb) constructor used above ignores it
    // and gives an opaque colour.
    EXPECT_EQ(dark.navigationBarBackground, QColor::fromRgba(0xF20A1625));
    EXPECT_EQ(dark.chipRadius, 18);
    EXPECT_EQ(light.cardRadius, 16);
}

TEST(ThemeMode, ThemeChangeBlendsEveryColour) {
    const AppTheme light = AppTheme::light();
    const AppTheme dark = AppTheme::dark();
    EXPECT_EQ(AppTheme::blend(light, dark, 0.0).pageBackground, light.pageBackground);
    EXPECT_EQ(AppTheme::blend(light, dark, 1.0), dark);
    const AppTheme half = AppTheme::blend(light, dark, 0.5);
    for (QColor AppTheme::*field : AppTheme::colorFields()) {
        const QColor& a = light.*field;
        const QColor& b = dark.*field;
        const QColor& m = half.*field;
        // Halfway, a channel is the mean of both ends. The tolerance leaves room for rounding: one
        // step of an 8-bit channel is 1/255, about 0.004.
        EXPECT_NEAR(m.redF(), (a.redF() + b.redF()) / 2, 0.01);
        EXPECT_NEAR(m.alphaF(), (a.alphaF() + b.alphaF()) / 2, 0.01);
    }
}
