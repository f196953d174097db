// The declared settings against a real preference store in a temporary profile: each keeps its kind
// and default, and a profile written by today's program reads back unchanged through them.

#include "platform/preference_store.h"
#include "services/playback_preferences.h"
#include "services/stored_settings.h"
#include "support/temp_profile.h"

#include <functional>
#include <gtest/gtest.h>
#include <type_traits>

using namespace quenna;
using Kind = PreferenceStore::Kind;
using Value = PreferenceStore::Value;

namespace {

// Checks the declared settings from two sides, both through a PreferenceStore on a temporary
// profile. The first test runs a table of Declared rows, whose closures write, read and then spoil
// one setting in a single shared store, so a row relies on no earlier row having used its key. The
// second pairs literal keys and values with their declarations in Kept rows. It fills one store by
// key and reads it back through the declarations after reopening, then writes through the
// declarations into an empty store and compares by key. The closures hide each setting's type,
// which lets settings of different types share a table.
struct Declared {
    QString name;
    std::function<void(PreferenceStore&)> check;
};

// Absent, it reads its default; written, it is stored under its key as kind with the value read
// back; stored as another kind, it reads its default again.
template <typename T>
Declared declared(const Setting<T>& setting, Kind kind, std::type_identity_t<T> byDefault,
                  const typename Setting<T>::Stored& sample) {
    using Stored = typename Setting<T>::Stored;
    // Captured by copy, so the closure stays valid after the arguments of this call are gone.
    return {setting.key(), [=](PreferenceStore& store) {
                // A check can run only once on a store: it starts from an absent key and leaves a
                // value of the wrong kind behind.
                EXPECT_FALSE(store.contains(setting.key()));
                EXPECT_EQ(read(store, setting), byDefault);
                write(store, setting, sample);
                const std::optional<Value> stored = store.get(setting.key());
                // A failed ASSERT returns from this closure alone, before the empty optional is
                // dereferenced; the loop still goes on to the next setting.
                ASSERT_TRUE(stored);
                EXPECT_EQ(PreferenceStore::kindOf(*stored), kind);
                // For a setting without a plain default, T is an optional around Stored, so the
                // sample is converted to T to compare like with like.
                EXPECT_EQ(read(store, setting), T(sample));
                // Picks a kind the setting does not have: text for all but the text settings,
                // which get an integer. The volume, for instance, is overwritten with the text "7"
                // and must then read as nullopt, not as 7.0.
                Value otherKind = QStringLiteral("7");
                if constexpr (std::is_same_v<Stored, QString>)
                    otherKind = qint64{7};
                // Set by key, because the typed write could not put a wrong kind there.
                store.set(setting.key(), otherKind);
                EXPECT_EQ(read(store, setting), byDefault);
            }};
}

} // namespace

TEST(StoredSettings, EachKeepsItsKindAndDefault) {
    const QStringList pages{QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")};
    // Each sample differs from its default; otherwise a read that ignored the stored value would
    // pass. Hardware decoding has a default that depends on the machine, so its sample is the
    // negation of that default.
    const Declared cases[] = {
        declared(settings::kVolume, Kind::Double, std::nullopt, 0.35),
        declared(settings::kHardwareDecoding, Kind::Bool, PlaybackPreferences::hasRenderNode(),
                 !PlaybackPreferences::hasRenderNode()),
        declared(settings::kAutoPlayNext, Kind::Bool, false, true),
        declared(settings::kThemeMode, Kind::String, std::nullopt, QStringLiteral("dark")),
        declared(settings::kLegacyDark, Kind::Bool, std::nullopt, true),
        declared(settings::kProgress.at(QStringLiteral("s"), QStringLiteral("v.1"), QStringLiteral("3")),
                 Kind::Int, std::nullopt, 61'000),
        declared(settings::kFavorites.at(QStringLiteral("s")), Kind::String, QString(), QStringLiteral("[]")),
        declared(settings::kHistory.at(QStringLiteral("s")), Kind::String, QString(), QStringLiteral("[]")),
        declared(settings::kSources, Kind::String, QString(), QStringLiteral("[]")),
        declared(settings::kSelectedSource, Kind::String, std::nullopt, QStringLiteral("s")),
        declared(settings::kLastScan, Kind::Int, std::nullopt, 1'700'000'000'000),
        declared(settings::kScanFailures, Kind::Int, 0, 3),
        declared(settings::kNextScanRetry, Kind::Int, std::nullopt, 1'700'000'300'000),
        declared(settings::kRecoveryLists, Kind::StringList, QStringList(), pages),
        declared(settings::kManualNode.at(QStringLiteral("s")), Kind::String, std::nullopt,
                 QStringLiteral("http://127.0.0.1:9/api/")),
        declared(settings::kLastWorkingNode.at(QStringLiteral("s")), Kind::String, std::nullopt,
                 QStringLiteral("http://127.0.0.1:9/api/")),
        declared(settings::kAdToken.at(QStringLiteral("s")), Kind::String, std::nullopt,
                 QStringLiteral("tok")),
        declared(settings::kSupportAddress, Kind::String, QString(), QStringLiteral("https://help.example/")),
        declared(settings::kReleasePages, Kind::StringList, QStringList(), pages),
        declared(settings::kInstalledIdentity, Kind::String, QString(), QStringLiteral("1.0.0+5")),
        declared(settings::kAcceptedServerVersion, Kind::String, QString(), QStringLiteral("2.0")),
        declared(settings::kNoticePending, Kind::Bool, false, true),
        declared(settings::kNoticePrevious, Kind::String, QString(), QStringLiteral("1.9")),
        declared(settings::kNoticeCurrent, Kind::String, QString(), QStringLiteral("2.0")),
        declared(settings::kLegacyServerVersion, Kind::String, QString(), QStringLiteral("1.8")),
    };
    testing_support::TempProfile profile;
    PreferenceStore store(profile.paths().preferencesFile());
    for (const Declared& c : cases) {
        // The expectations sit in one shared closure, so only this trace tells which setting
        // failed.
        SCOPED_TRACE(c.name.toStdString());
        c.check(store);
    }
}

namespace {

// One value as today's program stores it, and the way to it through its declaration.
struct Kept {
    // Spelled out in the table and not taken from the declaration, so a declaration whose key
    // changes no longer finds the value.
    QString key;
    Value value;
    // Empty when an optional setting finds nothing; a setting with a plain default gives that
    // default instead.
    std::function<std::optional<Value>(const PreferenceStore&)> read;
    // Expects the alternative the declaration stores; std::get throws on any other.
    std::function<void(PreferenceStore&, const Value&)> write;
};

template <typename T>
Kept kept(const char* key, const Setting<T>& setting, const typename Setting<T>::Stored& value) {
    using Stored = typename Setting<T>::Stored;
    // in_place_type names the variant's alternative outright, so no implicit conversion has a say
    // in the kind.
    return {
        QString::fromUtf8(key), Value(std::in_place_type<Stored>, value),
        [setting](const PreferenceStore& store) -> std::optional<Value> {
            // When T is Stored itself, a missing value comes back as the default and cannot be
            // told from a stored one. The table therefore holds no value equal to its setting's
            // default.
            const T got = read(store, setting);
            if constexpr (std::is_same_v<T, Stored>)
                return Value(std::in_place_type<Stored>, got);
            else
                return got ? std::optional<Value>(Value(std::in_place_type<Stored>, *got)) : std::nullopt;
        },
        [setting](PreferenceStore& store, const Value& v) { write(store, setting, std::get<Stored>(v)); }};
}

} // namespace

TEST(StoredSettings, AProfileOfTodayReadsBackUnchanged) {
    const QString sources = QStringLiteral(
        R"([{"id":"s","name":"源","nodes":[{"group":"pool","url":"http://127.0.0.1:9/api/"}]}])");
    const QString favorites = QStringLiteral(R"([{"video":{"id":"7","source":"s","name":"片名"}}])");
    const QStringList lists{QStringLiteral("https://dir.example/api_list/")};
    const QStringList pages{QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/")};
    // The ids in the progress key are joined by dots without escaping: "s", "v.1" and "3" give
    // "streaming.progress.s.v.1.3". The favorites text also serves for the history, since both are
    // compared here as plain text.
    const Kept profileValues[] = {
        kept("streaming.playback.volume.v1", settings::kVolume, 0.42),
        kept("streaming.playback.hardware_decoding.v1", settings::kHardwareDecoding,
             !PlaybackPreferences::hasRenderNode()),
        kept("streaming.playback.autoplay_next.v1", settings::kAutoPlayNext, true),
        kept("streaming.theme.mode", settings::kThemeMode, QStringLiteral("light")),
        kept("streaming.theme.dark", settings::kLegacyDark, true),
        kept("streaming.progress.s.v.1.3",
             settings::kProgress.at(QStringLiteral("s"), QStringLiteral("v.1"), QStringLiteral("3")), 61'234),
        kept("streaming.local.favorites.v2.s", settings::kFavorites.at(QStringLiteral("s")), favorites),
        kept("streaming.local.history.v2.s", settings::kHistory.at(QStringLiteral("s")), favorites),
        kept("streaming.sources.v3", settings::kSources, sources),
        kept("streaming.selected_source.v3", settings::kSelectedSource, QStringLiteral("s")),
        kept("streaming.apilist.last_scan.v1", settings::kLastScan, 1'700'000'000'000),
        kept("streaming.apilist.failure_count.v1", settings::kScanFailures, 2),
        kept("streaming.apilist.next_retry_at.v1", settings::kNextScanRetry, 1'700'000'900'000),
        kept("streaming.recovery_api_lists.v1", settings::kRecoveryLists, lists),
        kept("streaming.manual_node.v3.s", settings::kManualNode.at(QStringLiteral("s")),
             QStringLiteral("http://127.0.0.1:9/api/")),
        kept("streaming.last_working_node.v3.s", settings::kLastWorkingNode.at(QStringLiteral("s")),
             QStringLiteral("http://127.0.0.1:8/api/")),
        kept("streaming.ads.source_token.v1.s", settings::kAdToken.at(QStringLiteral("s")),
             QStringLiteral("tok")),
        kept("streaming.runtime.support.v1", settings::kSupportAddress,
             QStringLiteral("https://help.example/")),
        kept("streaming.runtime.pages.v1", settings::kReleasePages, pages),
        kept("streaming.client.installed.identity.v1", settings::kInstalledIdentity,
             QStringLiteral("1.0.0+5")),
        kept("streaming.server.accepted.version.v2", settings::kAcceptedServerVersion, QStringLiteral("2.0")),
        kept("streaming.server.notice.pending.v1", settings::kNoticePending, true),
        kept("streaming.server.notice.previous.v1", settings::kNoticePrevious, QStringLiteral("1.9")),
        kept("streaming.server.notice.current.v1", settings::kNoticeCurrent, QStringLiteral("2.0")),
        kept("streaming.server.version.v1", settings::kLegacyServerVersion, QStringLiteral("1.8")),
    };
    testing_support::TempProfile today;
    {
        // The block closes this store before the file is opened again, so the values read below
        // come from the file and not from this object.
        PreferenceStore store(today.paths().preferencesFile());
        for (const Kept& k : profileValues)
            store.set(k.key, k.value);
    }
    PreferenceStore reopened(today.paths().preferencesFile());
    testing_support::TempProfile fresh;
    // A second, empty profile: in the first one the values set by key would hide a declaration
    // that wrote elsewhere.
    PreferenceStore written(fresh.paths().preferencesFile());
    for (const Kept& k : profileValues) {
        SCOPED_TRACE(k.key.toStdString());
        // Variants are equal only if they hold the same alternative, so this compares the kind
        // along with the content.
        EXPECT_EQ(k.read(reopened), k.value);
        // Written through the declaration, it lands as today's program wrote it.
        k.write(written, k.value);
        EXPECT_EQ(written.get(k.key), k.value);
    }
    // With every key already found, an equal count shows that no declaration wrote a further
    // entry: 25 rows, 25 entries.
    EXPECT_EQ(written.entries().size(), std::size(profileValues));
}
