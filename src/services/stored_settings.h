#pragma once
// Every value the program keeps in the preference store, declared once: key (or key prefix), kind
// and default. Existing profiles and quenna-cli read these very keys and formats, so a key, its
// kind or its stored form changes only through a new version suffix and a migration.

#include "platform/setting.h"
#include "platform/setting_family.h"
#include "services/playback_preferences.h"

#include <optional>

namespace quenna::settings {

// ---- what the user chose in the window ----

// 0.0..1.0, the level every new video starts at; unset, a video keeps the engine's own level.
inline const Setting<std::optional<double>> kVolume{QStringLiteral("streaming.playback.volume.v1"),
                                                    std::nullopt};
// Unset: on where the machine has a render node, the only place decoding on the GPU can work.
inline const Setting<bool> kHardwareDecoding =
    Setting<bool>::decidedBy(QStringLiteral("streaming.playback.hardware_decoding.v1"),
                             [] { return PlaybackPreferences::hasRenderNode(); });
// Off unless chosen: an episode's end stops the playback there.
inline const Setting<bool> kAutoPlayNext{QStringLiteral("streaming.playback.autoplay_next.v1"), false};
// "system", "light" or "dark"; any other text leaves the choice to kLegacyDark.
inline const Setting<std::optional<QString>> kThemeMode{QStringLiteral("streaming.theme.mode"), std::nullopt};
// The older on/off theme switch, read (never written) while kThemeMode holds no mode.
inline const Setting<std::optional<bool>> kLegacyDark{QStringLiteral("streaming.theme.dark"), std::nullopt};

// ---- playback and library, per source ----

// Where an episode was left, in whole milliseconds: prefix + source.video.episode.
inline const SettingFamily<std::optional<qint64>> kProgress{QStringLiteral("streaming.progress."),
                                                            std::nullopt};
// The JSON array text of a source's favourites and of its watch history: prefix + source.
inline const SettingFamily<QString> kFavorites{QStringLiteral("streaming.local.favorites.v2."), QString()};
inline const SettingFamily<QString> kHistory{QStringLiteral("streaming.local.history.v2."), QString()};

// ---- sources and nodes ----

// The source table as StreamingSource's cache text.
inline const Setting<QString> kSources{QStringLiteral("streaming.sources.v3"), QString()};
inline const Setting<std::optional<QString>> kSelectedSource{QStringLiteral("streaming.selected_source.v3"),
                                                             std::nullopt};
// Milliseconds since the epoch of the last successful directory scan.
inline const Setting<std::optional<qint64>> kLastScan{QStringLiteral("streaming.apilist.last_scan.v1"),
                                                      std::nullopt};
// Failed scans in a row, and when the next automatic scan may run (milliseconds since the epoch).
inline const Setting<qint64> kScanFailures{QStringLiteral("streaming.apilist.failure_count.v1"), 0};
inline const Setting<std::optional<qint64>> kNextScanRetry{
    QStringLiteral("streaming.apilist.next_retry_at.v1"), std::nullopt};
// Directory addresses imported from a recovery code; tried before the built-in ones.
inline const Setting<QStringList> kRecoveryLists{QStringLiteral("streaming.recovery_api_lists.v1"),
                                                 QStringList()};
// The node the user pinned, and the node that answered last: prefix + source.
inline const SettingFamily<std::optional<QString>> kManualNode{QStringLiteral("streaming.manual_node.v3."),
                                                               std::nullopt};
inline const SettingFamily<std::optional<QString>> kLastWorkingNode{
    QStringLiteral("streaming.last_working_node.v3."), std::nullopt};

// ---- ads ----

// The ad-pack token the configuration last named: prefix + source.
inline const SettingFamily<std::optional<QString>> kAdToken{QStringLiteral("streaming.ads.source_token.v1."),
                                                            std::nullopt};

// ---- runtime configuration ----

inline const Setting<QString> kSupportAddress{QStringLiteral("streaming.runtime.support.v1"), QString()};
inline const Setting<QStringList> kReleasePages{QStringLiteral("streaming.runtime.pages.v1"), QStringList()};

// ---- version bookkeeping ----

// version+build of the client that last ran, and the server version accepted for it.
inline const Setting<QString> kInstalledIdentity{QStringLiteral("streaming.client.installed.identity.v1"),
                                                 QString()};
inline const Setting<QString> kAcceptedServerVersion{QStringLiteral("streaming.server.accepted.version.v2"),
                                                     QString()};
// What older builds kept: a pending server-change notice and the versions it was about (carried over
// once, then cleared), and the server version from before the accepted one existed.
inline const Setting<bool> kNoticePending{QStringLiteral("streaming.server.notice.pending.v1"), false};
inline const Setting<QString> kNoticePrevious{QStringLiteral("streaming.server.notice.previous.v1"),
                                              QString()};
inline const Setting<QString> kNoticeCurrent{QStringLiteral("streaming.server.notice.current.v1"), QString()};
inline const Setting<QString> kLegacyServerVersion{QStringLiteral("streaming.server.version.v1"), QString()};

} // namespace quenna::settings
