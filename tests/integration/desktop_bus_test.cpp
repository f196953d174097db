// The desktop services reached over D-Bus, against fake services on the test's own session bus
// (the test runs under dbus-run-session).

#include "app/streaming_app.h"
#include "platform/preference_store.h"
#include "platform/screen_awake.h"
#include "platform/system_color_scheme.h"
#include "services/user_settings.h"
#include "support/dbus_mock.h"
#include "support/temp_profile.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace quenna;
using testing_support::DbusMock;

namespace {

// Both portal fakes below use this one name and path and differ only in the interface, as the
// desktop portal serves Inhibit and Settings from a single object.
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A portal whose Inhibit hands out a new request object (with a recorded Close) per call.
std::unique_ptr<DbusMock> inhibitPortal() {
    auto portal =
        std::make_unique<DbusMock>(kPortal, kPortalPath, QStringLiteral("org.freedesktop.portal.Inhibit"));
    // The body is Python run inside the mock. The counter lives on the mock object, so the first
    // call on a new mock answers with .../request/1_1/r1, the path the tests later look for.
    // AddObject must register that path, or the Close sent to it would find no object to record
    // it.
    portal->addMethod(
        QStringLiteral("Inhibit"), QStringLiteral("sua{sv}"), QStringLiteral("o"),
        QStringLiteral("self.requests = getattr(self, 'requests', 0) + 1\n"
                       "ret = dbus.ObjectPath('/org/freedesktop/portal/desktop/request/1_1/r%d' "
                       "% self.requests)\n"
                       "self.AddObject(ret, 'org.freedesktop.portal.Request', {}, "
                       "[('Close', '', '', '')])"));
    return portal;
}

// Every Inhibit is answered with the cookie 42, so a later UnInhibit can be matched to the grant
// by its argument.
std::unique_ptr<DbusMock> screenSaver() {
    auto saver = std::make_unique<DbusMock>(QStringLiteral("org.freedesktop.ScreenSaver"),
                                            QStringLiteral("/org/freedesktop/ScreenSaver"),
                                            QStringLiteral("org.freedesktop.ScreenSaver"));
    saver->addMethod(QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
                     QStringLiteral("ret = 42"));
    saver->addMethod(QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(), QString());
    return saver;
}

// Bus replies and signals arrive through the event loop, which qWaitFor keeps running. It tests
// the condition before it waits, so a condition that already holds returns at once; after 10
// seconds it gives false.
bool waitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 10000);
}

} // namespace

TEST(ScreenAwake, AsksThePortalFirstThenTheScreenSaverAndReleasesWhatWasGranted) {
    const struct {
        bool portal;
        bool screenSaver;
        ScreenAwake::Grant expected;
    } cases[] = {
        {true, true, ScreenAwake::Grant::Portal},
        {false, true, ScreenAwake::Grant::ScreenSaver},
        {false, false, ScreenAwake::Grant::None},
    };
    // In each round the fakes come before the object under test and are destroyed after it, so the
    // services outlast the client and the next row begins without them.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "portal " << c.portal << ", screen saver " << c.screenSaver);
        const auto portal = c.portal ? inhibitPortal() : nullptr;
        const auto saver = c.screenSaver ? screenSaver() : nullptr;
        ScreenAwake awake(QStringLiteral("Playing video"));
        QSignalSpy settled(&awake, &ScreenAwake::settled);
        awake.setActive(true);
        // The grant is only meaningful once the search has settled, also when neither service
        // exists, hence the ASSERT.
        ASSERT_TRUE(waitFor([&] { return settled.count() == 1; }));
        EXPECT_EQ(awake.grant(), c.expected);
        awake.setActive(false);
        // The release shows in the object at once, while the matching bus call is waited for
        // further down.
        EXPECT_FALSE(awake.isInhibiting());
        if (portal) {
            const QList<QVariantList> asked = portal->calls(QStringLiteral("Inhibit"));
            ASSERT_EQ(asked.size(), 1);
            EXPECT_EQ(asked[0][1].toUInt(), 8u); // idle
            // The options dictionary (a{sv}) can arrive as an undecoded QDBusArgument, which
            // qdbus_cast turns into a map.
            EXPECT_EQ(qdbus_cast<QVariantMap>(asked[0][2]).value(QStringLiteral("reason")).toString(),
                      QStringLiteral("Playing video"));
            // Close has to reach the request object that Inhibit returned, and a new portal per
            // row makes that r1.
            EXPECT_TRUE(waitFor([&] {
                return portal->calls(QStringLiteral("Close"), kPortalPath + QStringLiteral("/request/1_1/r1"))
                           .size() == 1;
            }));
        }
        if (saver) {
            // A portal grant must keep the screen saver from being asked at all: 0 calls in the
            // first row, 1 in the second.
            EXPECT_EQ(saver->calls(QStringLiteral("Inhibit")).size(), c.portal ? 0 : 1);
            EXPECT_TRUE(waitFor([&] {
                const QList<QVariantList> released = saver->calls(QStringLiteral("UnInhibit"));
                return c.portal ? released.isEmpty() : released.size() == 1 && released[0][0].toUInt() == 42;
            }));
        }
    }
}

TEST(ScreenAwake, AnInhibitGrantedAfterItsReleaseIsGivenBack) {
    const auto portal = inhibitPortal();
    ScreenAwake awake(QStringLiteral("Playing video"));
    awake.setActive(true);
    // No events are processed between the two calls, so the request path is not yet known to the
    // test's side of the bus when the release is made. The Close for r1 can only follow once the
    // late answer has come in.
    awake.setActive(false);
    EXPECT_TRUE(waitFor([&] {
        return portal->calls(QStringLiteral("Close"), kPortalPath + QStringLiteral("/request/1_1/r1"))
                   .size() == 1;
    }));
    EXPECT_FALSE(awake.isInhibiting());
}

TEST(SystemColorScheme, FollowsThePortalAndFallsBackToThePalette) {
    // Rows without a usable portal answer expect this value, so the test passes on light and dark
    // desktops alike.
    const bool paletteDark = SystemColorScheme::paletteIsDark();
    // 1 means dark and 2 means light; 0, a value of the wrong type and a missing portal leave the
    // choice to the palette. The variant_level of 2 wraps the number in a second variant, as the
    // portal's Read does.
    const struct {
        const char* stored; // what Read answers, as Python; nullptr: no portal
        std::optional<bool> darkAtStart;
    } cases[] = {
        {"dbus.UInt32(1, variant_level=2)", true},
        {"dbus.UInt32(2, variant_level=2)", false},
        {"dbus.UInt32(0, variant_level=2)", paletteDark},
        {"dbus.String('dark', variant_level=2)", paletteDark},
        {nullptr, paletteDark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no portal");
        std::unique_ptr<DbusMock> portal;
        if (c.stored) {
            portal = std::make_unique<DbusMock>(kPortal, kPortalPath,
                                                QStringLiteral("org.freedesktop.portal.Settings"));
            portal->addMethod(QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"),
                              QStringLiteral("ret = %1").arg(QLatin1String(c.stored)));
        }
        SystemColorScheme scheme;
        QSignalSpy settled(&scheme, &SystemColorScheme::settled);
        scheme.start();
        // The signal is also due when there is no portal, which the last row depends on.
        ASSERT_TRUE(waitFor([&] { return settled.count() == 1; }));
        EXPECT_EQ(scheme.prefersDark(), *c.darkAtStart);
        if (!portal)
            continue;
        const QList<QVariantList> reads = portal->calls(QStringLiteral("Read"));
        ASSERT_EQ(reads.size(), 1);
        EXPECT_EQ(reads[0], (QVariantList{QStringLiteral("org.freedesktop.appearance"),
                                          QStringLiteral("color-scheme")}));

        // The desktop switches: another key changes nothing, the scheme's own key is followed.
        QSignalSpy changed(&scheme, &SystemColorScheme::prefersDarkChanged);
        const QString settings = QStringLiteral("org.freedesktop.portal.Settings");
        // The bus keeps the order of one sender's signals, so this one is handled before the
        // color-scheme signal that follows.
        portal->emitSignal(
            settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
            {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1u});
        // Taking the opposite of the starting value guarantees a change whatever the palette is: a
        // dark start sends 2, a light start sends 1.
        const bool wanted = !*c.darkAtStart;
        portal->emitSignal(
            settings, QStringLiteral("SettingChanged"), QStringLiteral("ssv"),
            {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), wanted ? 1u : 2u});
        ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }));
        EXPECT_EQ(scheme.prefersDark(), wanted);
        EXPECT_EQ(scheme.portalPreference(),
                  wanted ? SystemColorScheme::Preference::Dark : SystemColorScheme::Preference::Light);
    }
}

TEST(SystemColorScheme, TheSystemThemeModeFollowsItAndTheOthersDoNot) {
    DbusMock portal(kPortal, kPortalPath, QStringLiteral("org.freedesktop.portal.Settings"));
    portal.addMethod(QStringLiteral("Read"), QStringLiteral("ss"), QStringLiteral("v"),
                     QStringLiteral("ret = dbus.UInt32(1, variant_level=2)"));
    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    UserSettings userSettings(store);
    StreamingApp followsSystem(store, userSettings, StreamingApp::ThemeMode::System);
    StreamingApp light(store, userSettings, StreamingApp::ThemeMode::Light);
    // The spies exist before the schemes start, so a change caused by the portal's first answer is
    // counted too.
    QSignalSpy systemChanges(&followsSystem, &StreamingApp::themeChanged);
    QSignalSpy lightChanges(&light, &StreamingApp::themeChanged);
    // The light app's scheme is started as well, so it also hears from the portal and the zero
    // count at the end shows that its mode ignores the news.
    for (StreamingApp* app : {&followsSystem, &light}) {
        QSignalSpy settled(&app->systemColorScheme(), &SystemColorScheme::settled);
        app->systemColorScheme().start();
        ASSERT_TRUE(waitFor([&] { return settled.count() == 1; }));
    }
    EXPECT_TRUE(followsSystem.isDark());
    portal.emitSignal(QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"),
                      QStringLiteral("ssv"),
                      {QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u});
    ASSERT_TRUE(waitFor([&] { return !followsSystem.isDark(); }));
    // With a light palette the portal's 1 turns the app dark and the later 2 turns it light again,
    // two changes. With a dark palette the first answer alters nothing, which leaves one.
    EXPECT_EQ(systemChanges.count(), SystemColorScheme::paletteIsDark() ? 1 : 2);
    EXPECT_EQ(lightChanges.count(), 0);
    EXPECT_FALSE(light.isDark());
}
