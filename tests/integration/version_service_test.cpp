// The accepted-server-version bookkeeping over restarts, on a real preference store.

#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "services/endpoint_manager.h"
#include "services/stored_settings.h"
#include "services/streaming_api.h"
#include "services/version_service.h"
#include "support/temp_profile.h"

#include <gtest/gtest.h>

using namespace quenna;

namespace {

// Runs version checks over one store per test. googletest builds a new fixture for each TEST_F, so
// no stored key passes from one test to another, while several check() calls inside a test see
// what earlier ones stored.
class VersionServiceTest : public ::testing::Test {
protected:
    // One check by a client of the given version and build against a server at serverVersion.
    VersionCheckResult check(const QString& version, const QString& build, const Json& config,
                             const std::optional<QString>& serverVersion) {
        // A new service for each call stands for a restart: what carries over can only come
        // through the store and the other fixture members.
        VersionService service(api, store, version, build);
        return service.settle(config, serverVersion);
    }

    // Members are built in this order and destroyed in reverse, and later ones take earlier ones
    // as arguments: the profile supplies the store's path, and api needs endpoints, http, store,
    // clock and opener.
    testing_support::TempProfile profile;
    PreferenceStore store{profile.paths().preferencesFile()};
    HttpClient http;
    Clock clock;
    EndpointManager endpoints{store, http, clock, {}};
    UrlOpener opener{[](const QUrl&) { return false; }};
    StreamingApi api{endpoints, http, store, profile.paths(), clock, opener};
};

} // namespace

TEST_F(VersionServiceTest, UpdateOffers) {
    // Equal versions give no offer unless force_update is the JSON boolean true; the text "true"
    // does not count. Running 1.3.9 below a min_version of 1.4 makes the offer forced. An empty
    // latest_version gives no offer even with min_version 2.0, and force is compared only where
    // there is an offer.
    const struct {
        const char* running;
        Json config;
        bool update;
        bool force;
    } cases[] = {
        {"1.4.0", Json{{"latest_version", "1.4.0"}}, false, false},
        {"1.4.0", Json{{"latest_version", "1.4.0"}, {"force_update", true}}, true, true},
        {"1.4.0", Json{{"latest_version", "1.4.0"}, {"force_update", "true"}}, false, false},
        {"1.3.9", Json{{"latest_version", "1.5.0"}, {"min_version", "1.4"}}, true, true},
        {"1.3.9", Json{{"latest_version", ""}, {"min_version", "2.0"}}, false, true},
        {"1.3.9", Json{{"latest_version", " 1.4.1 "}, {"download_url", " https://d.example/ "}}, true, false},
    };
    for (const auto& c : cases) {
        const auto result = check(QString::fromUtf8(c.running), QStringLiteral("1"), c.config, std::nullopt);
        ASSERT_EQ(result.update.has_value(), c.update) << c.config.dump();
        if (result.update) {
            EXPECT_EQ(result.update->force, c.force) << c.config.dump();
            EXPECT_EQ(result.update->currentVersion, QString::fromUtf8(c.running));
        }
    }
    // The last row again, for its trimmed texts. The update can be read without a check because
    // the loop's ASSERT_EQ would have ended the test had this config given no offer.
    const auto withLink = check(QStringLiteral("1.3.9"), QStringLiteral("1"), cases[5].config, std::nullopt);
    EXPECT_EQ(withLink.update->latestVersion, QStringLiteral("1.4.1"));
    EXPECT_EQ(withLink.update->downloadUrl, QStringLiteral("https://d.example/"));
}

TEST_F(VersionServiceTest, AcceptedVersionAcrossRestartsAndBuilds) {
    const Json config = Json{{"support", " https://help.example.com "}};
    // First run: the server's version is recorded, nothing changed.
    auto first = check(QStringLiteral("1.0.0"), QStringLiteral("5"), config, QStringLiteral("R1"));
    EXPECT_EQ(first.acceptedServerVersion, QStringLiteral("R1"));
    EXPECT_FALSE(first.serverChanged);
    EXPECT_EQ(first.support, QStringLiteral("https://help.example.com"));
    EXPECT_EQ(store.getString(settings::kInstalledIdentity.key()), QStringLiteral("1.0.0+5"));

    // Same build, the server moved on: changed, and it stays changed after restarts.
    for (int restart = 0; restart < 2; ++restart) {
        // The second pass shows that the first did not record R2 as accepted: R1 is still what the
        // server is compared with.
        auto later = check(QStringLiteral("1.0.0"), QStringLiteral("5"), config, QStringLiteral("R2"));
        EXPECT_TRUE(later.serverChanged);
        EXPECT_EQ(later.acceptedServerVersion, QStringLiteral("R1"));
        EXPECT_EQ(later.serverVersion, QStringLiteral("R2"));
    }
    // A new build takes over the server's version.
    auto upgraded = check(QStringLiteral("1.0.0"), QStringLiteral("6"), config, QStringLiteral("R2"));
    // Only the build differs, 5 to 6, but the identity is version plus build, so 1.0.0+6 counts as
    // new and R2 becomes the accepted version.
    EXPECT_FALSE(upgraded.serverChanged);
    EXPECT_EQ(upgraded.acceptedServerVersion, QStringLiteral("R2"));
    EXPECT_EQ(store.getString(settings::kInstalledIdentity.key()), QStringLiteral("1.0.0+6"));
}

TEST_F(VersionServiceTest, OlderNoticeKeysAreReadOnceAndRemoved) {
    store.setBool(settings::kNoticePending.key(), true);
    store.setString(settings::kNoticePrevious.key(), QStringLiteral(" R0 "));
    store.setString(settings::kNoticeCurrent.key(), QStringLiteral("R1"));
    store.setString(settings::kLegacyServerVersion.key(), QStringLiteral("RL"));
    // The pending notice's previous version, trimmed to R0, wins over both RL and the server's own
    // R1, so the server counts as changed.
    auto result = check(QStringLiteral("1.0.0"), QStringLiteral("1"), Json::object(), QStringLiteral("R1"));
    EXPECT_EQ(result.acceptedServerVersion, QStringLiteral("R0"));
    EXPECT_TRUE(result.serverChanged);
    for (const QString& key :
         {settings::kNoticePending.key(), settings::kNoticePrevious.key(), settings::kNoticeCurrent.key()})
        EXPECT_FALSE(store.contains(key)) << key.toStdString();
    EXPECT_EQ(store.getString(settings::kLegacyServerVersion.key()), QStringLiteral("RL"));

    // Without the notice, the older record of the server version is used.
    testing_support::TempProfile other;
    // A separate store is needed because the fixture's one has already been through a check. The
    // service is built directly here since check() is tied to the fixture's store.
    PreferenceStore fresh(other.paths().preferencesFile());
    fresh.setString(settings::kLegacyServerVersion.key(), QStringLiteral("RL"));
    VersionService service(api, fresh, QStringLiteral("1.0.0"), QStringLiteral("1"));
    const auto legacy = service.settle(Json::object(), QStringLiteral("R1"));
    EXPECT_EQ(legacy.acceptedServerVersion, QStringLiteral("RL"));
    EXPECT_TRUE(legacy.serverChanged);
}
