#include "platform/mpv_player.h"

#include "core/detached_task.h"
#include "core/errors.h"
#include "platform/process_heap.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render_gl.h>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace quenna {

Q_LOGGING_CATEGORY(lcMpv, "quenna.mpv", QtWarningMsg)

namespace {

// ---- libmpv, loaded when the first player is made ----
//
// The engine and the many libraries it pulls in are mapped only by a process that plays: the
// window, the catalogue screens and the command-line tools that play nothing start without them.
// Every libmpv function the client calls is resolved here, once.
struct LibMpv {
    decltype(&::mpv_command_async) mpv_command_async = nullptr;
    decltype(&::mpv_command_node_async) mpv_command_node_async = nullptr;
    decltype(&::mpv_create) mpv_create = nullptr;
    decltype(&::mpv_error_string) mpv_error_string = nullptr;
    decltype(&::mpv_free) mpv_free = nullptr;
    decltype(&::mpv_get_property_string) mpv_get_property_string = nullptr;
    decltype(&::mpv_hook_add) mpv_hook_add = nullptr;
    decltype(&::mpv_hook_continue) mpv_hook_continue = nullptr;
    decltype(&::mpv_initialize) mpv_initialize = nullptr;
    decltype(&::mpv_observe_property) mpv_observe_property = nullptr;
    decltype(&::mpv_render_context_create) mpv_render_context_create = nullptr;
    decltype(&::mpv_render_context_free) mpv_render_context_free = nullptr;
    decltype(&::mpv_render_context_render) mpv_render_context_render = nullptr;
    decltype(&::mpv_render_context_set_update_callback) mpv_render_context_set_update_callback = nullptr;
    decltype(&::mpv_request_log_messages) mpv_request_log_messages = nullptr;
    decltype(&::mpv_set_option) mpv_set_option = nullptr;
    decltype(&::mpv_set_option_string) mpv_set_option_string = nullptr;
    decltype(&::mpv_set_property_async) mpv_set_property_async = nullptr;
    decltype(&::mpv_set_property_string) mpv_set_property_string = nullptr;
    decltype(&::mpv_set_wakeup_callback) mpv_set_wakeup_callback = nullptr;
    decltype(&::mpv_terminate_destroy) mpv_terminate_destroy = nullptr;
    decltype(&::mpv_wait_event) mpv_wait_event = nullptr;
};

constexpr const char* kLibMpvName = "libmpv.so.2";

const LibMpv& libmpv() {
    static const LibMpv loaded = [] {
        LibMpv api;
        void* handle = ::dlopen(kLibMpvName, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw StateError(
                QStringLiteral("mpv could not be loaded: %1").arg(QString::fromLocal8Bit(::dlerror())));
        const auto resolve = [handle](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function)
                throw StateError(
                    QStringLiteral("mpv could not be loaded: %1 is missing").arg(QLatin1String(name)));
        };
        resolve(api.mpv_command_async, "mpv_command_async");
        resolve(api.mpv_command_node_async, "mpv_command_node_async");
        resolve(api.mpv_create, "mpv_create");
        resolve(api.mpv_error_string, "mpv_error_string");
        resolve(api.mpv_free, "mpv_free");
        resolve(api.mpv_get_property_string, "mpv_get_property_string");
        resolve(api.mpv_hook_add, "mpv_hook_add");
        resolve(api.mpv_hook_continue, "mpv_hook_continue");
        resolve(api.mpv_initialize, "mpv_initialize");
        resolve(api.mpv_observe_property, "mpv_observe_property");
        resolve(api.mpv_render_context_create, "mpv_render_context_create");
        resolve(api.mpv_render_context_free, "mpv_render_context_free");
        resolve(api.mpv_render_context_render, "mpv_render_context_render");
        resolve(api.mpv_render_context_set_update_callback, "mpv_render_context_set_update_callback");
        resolve(api.mpv_request_log_messages, "mpv_request_log_messages");
        resolve(api.mpv_set_option, "mpv_set_option");
        resolve(api.mpv_set_option_string, "mpv_set_option_string");
        resolve(api.mpv_set_property_async, "mpv_set_property_async");
        resolve(api.mpv_set_property_string, "mpv_set_property_string");
        resolve(api.mpv_set_wakeup_callback, "mpv_set_wakeup_callback");
        resolve(api.mpv_terminate_destroy, "mpv_terminate_destroy");
        resolve(api.mpv_wait_event, "mpv_wait_event");
        // Never unloaded: mpv's threads may outlive any one player.
        return api;
    }();
    return loaded;
}

// Every mpv property the player reads, writes or watches, named once.
namespace prop {
constexpr const char* kPause = "pause";
constexpr const char* kTimePos = "time-pos";
constexpr const char* kDuration = "duration";
constexpr const char* kVolume = "volume";
constexpr const char* kSpeed = "speed";
constexpr const char* kEofReached = "eof-reached";
constexpr const char* kPausedForCache = "paused-for-cache";
constexpr const char* kSeeking = "seeking";
constexpr const char* kVideoTrack = "vid";
constexpr const char* kVideoOutput = "vo";
constexpr const char* kMpvVersion = "mpv-version";
// Where the file being loaded starts; it applies to that file alone.
constexpr const char* kFileStart = "file-local-options/start";
constexpr const char* kHwdec = "hwdec";
constexpr const char* kHwdecCurrent = "hwdec-current";
} // namespace prop

constexpr const char* kRenderedOutput = "libmpv";
constexpr const char* kNoOutput = "null";

// The properties whose changes drive the player's state.
constexpr std::array kObserved{prop::kPause,          prop::kTimePos, prop::kDuration,
                               prop::kVolume,         prop::kSpeed,   prop::kEofReached,
                               prop::kPausedForCache, prop::kSeeking, prop::kHwdecCurrent};

// Properties that describe the loaded media; stale values of a previous address are ignored
// until the engine has started the address last opened.
bool isMediaProperty(const QString& name) {
    return name == QLatin1String(prop::kTimePos) || name == QLatin1String(prop::kDuration) ||
           name == QLatin1String(prop::kEofReached);
}

struct Option {
    const char* name;
    const char* value;
};

// Options set before mpv_initialize, each with the reason it is there.
constexpr Option kCommonOptions[] = {
    // A user's mpv.conf, scripts and key bindings must not change how the client plays.
    {"config", "no"},
    {"load-scripts", "no"},
    // The youtube-dl hook would hand every failing address to an outside program.
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"osc", "no"},
    // Input comes from the controls overlay only, never from mpv's built-in bindings.
    {"input-default-bindings", "no"},
    {"input-builtin-bindings", "no"},
    {"input-vo-keyboard", "no"},
    // The overlay draws the controls; mpv's own on-screen messages and seek bar would double them.
    {"osd-level", "0"},
    {"osd-bar", "no"},
    // Nothing beside the address is loaded: no external subtitles or audio found next to a
    // temporary playlist.
    {"autoload-files", "no"},
    // access-references stays at its default (yes): "no" makes the HLS demuxer refuse to open its
    // own playlist and every segment, so no stream would ever play. What a playlist may refer to
    // is confined by the protocol whitelist below instead.
    // Software decoding unless the owner asks for the hardware (setHardwareDecoding): probing the
    // hardware decoders (VA-API, VDPAU, CUDA) on every address delays the first picture by
    // 60-100 ms on a machine where none of them is usable.
    {prop::kHwdec, "no"},
    // libmpv does not check TLS certificates by default; a stream's server is checked like every
    // other peer of the client, against the system's trust store.
    {"tls-verify", "yes"},
    // The prepared playlist is a local file whose segments are remote, which mpv's automatic
    // choice would treat as local and read without a cache.
    {"cache", "yes"},
    // A bounded demuxer cache: long streams must not grow the process without limit.
    {"demuxer-max-bytes", "64MiB"},
    {"demuxer-max-back-bytes", "16MiB"},
    // At the end the last frame stays and the position and duration stay readable; completion
    // is reported through eof-reached, and seeking back plays again.
    {"keep-open", "yes"},
    // Software decoding threads. mpv's own count (one per core and one more, up to 16) starts all
    // of them with every address, about 6 ms before the first picture on a 15-core machine; four
    // decode 1080p H.264 far faster than it plays (hardware decoding is the setting for more).
    {"vd-lavc-threads", "4"},
    // Low filter quality keeps software rendering cheap.
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"cscale", "bilinear"},
    // Subtitles: large white text on a translucent black box near the bottom edge.
    {"sub-font-size", "52"},
    {"sub-color", "#FFFFFFFF"},
    {"sub-border-color", "#99000000"},
    {"sub-back-color", "#99000000"},
    {"sub-border-size", "3"},
    {"sub-shadow-offset", "0"},
    {"sub-ass-force-style", "BorderStyle=3"},
    {"sub-align-y", "bottom"},
    {"sub-margin-y", "36"},
};

// Playing on the desktop: video through the render API, audio wherever mpv finds a device.
// The video output starts as null and becomes libmpv while a VideoSurface's renderer exists:
// mpv fails the whole address when it starts without a render context, and the surface may
// appear only after the address was opened.
constexpr Option kScreenOptions[] = {
    {"vo", "null"},
#if defined(Q_OS_LINUX)
    // The sound servers and ALSA, in mpv's own order and without the SDL output mpv would try
    // next: on Linux SDL only wraps these same backends, and where none of them has a device it
    // takes about 150 ms to fail, which every opening would wait for before its first picture.
    {"ao", "pipewire,pulse,alsa,jack"},
#endif
    // A machine without a sound device still shows the picture, without an error.
    {"audio-fallback-to-null", "yes"},
    // The desktop's sound mixer lists the stream under the program's name, not "mpv".
    {"audio-client-name", "Quenna"},
};

// The picture without sound: no audio device is looked for at all.
constexpr Option kSilentScreenOptions[] = {
    {"vo", "null"},
    {"ao", "null"},
};

// Playing without any output device.
constexpr Option kHeadlessOptions[] = {
    {"vo", "null"},
    {"ao", "null"},
};

// The demuxer may open only these protocols, chosen for each address (set as a map node, so the
// commas need no quoting). A remote address gets the network ones (AES-128 segments need crypto)
// and never file, so a remote playlist cannot make the player read local files. A local playlist
// (the prepared one) needs file to open itself; its own segments, keys and init sections must
// still never be local files, which the HLS demuxer's extension list refuses (it matches no name).
constexpr const char* kDemuxerOptions = "demuxer-lavf-o";
constexpr const char* kPreloadedHook = "on_preloaded";
constexpr const char* kRemoteProtocols = "tcp,tls,http,https,crypto";
constexpr const char* kLocalPlaylistProtocols = "file,tcp,tls,http,https,crypto";
constexpr const char* kNoLocalMediaFiles = "";

// Whether the player opens address from the local file system (a path or a file: URI).
bool isLocalAddress(const QString& address) {
    const QUrl url(address);
    return url.scheme().isEmpty() || url.isLocalFile();
}

bool isLocalPlaylist(const QString& address) {
    return isLocalAddress(address) &&
           QUrl(address).path().endsWith(QLatin1StringView(".m3u8"), Qt::CaseInsensitive);
}

QVariantMap demuxerOptionsFor(const QString& address) {
    if (!isLocalAddress(address))
        return {{QStringLiteral("protocol_whitelist"), QString::fromLatin1(kRemoteProtocols)}};
    QVariantMap options{{QStringLiteral("protocol_whitelist"), QString::fromLatin1(kLocalPlaylistProtocols)}};
    // Only the HLS demuxer knows this option; others would warn about it.
    if (isLocalPlaylist(address))
        options.insert(QStringLiteral("allowed_extensions"), QString::fromLatin1(kNoLocalMediaFiles));
    return options;
}

// Warn-level lines of these components are where network and demuxer failures are reported.
constexpr std::array kNetworkAndDemuxerComponents{"ffmpeg", "ffmpeg/demuxer", "stream",
                                                  "demux",  "lavf",           "cache"};
// Words that make such a line a failure (rather than, say, a corrupt packet that is skipped).
constexpr std::array kFailureWords{"fail",    "error",     "refused",    "reset",  "timed out",
                                   "timeout", "unable",    "could not",  "cannot", "not found",
                                   "denied",  "forbidden", "unreachable"};

constexpr Option kVersionProbeOptions[] = {
    {"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"}, {"vo", "null"}, {"ao", "null"}, {"idle", "no"},
};

QString readEngineVersion() {
    try {
        const LibMpv& api = libmpv();
        std::setlocale(LC_NUMERIC, "C");
        mpv_handle* core = api.mpv_create();
        if (!core)
            return {};
        // Properties are readable only once the core runs; it runs with nothing to play, no output
        // and none of the user's files or scripts, and ends right after.
        for (const Option& option : kVersionProbeOptions)
            api.mpv_set_option_string(core, option.name, option.value);
        char* text =
            api.mpv_initialize(core) >= 0 ? api.mpv_get_property_string(core, prop::kMpvVersion) : nullptr;
        const QString version = text ? QString::fromUtf8(text) : QString();
        if (text)
            api.mpv_free(text);
        api.mpv_terminate_destroy(core);
        return version;
    } catch (const std::exception& error) {
        qCWarning(lcMpv) << "reading the engine version failed:" << error.what();
        return {};
    }
}

QString mpvErrorText(int code) {
    return QString::fromUtf8(libmpv().mpv_error_string(code));
}

// ---- mpv node <-> Qt value: the one place where the two meet ----

QVariant fromNode(const mpv_node& node) {
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        return QVariant::fromValue<qint64>(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(fromNode(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), fromNode(node.u.list->values[i]));
        return map;
    }
    default:
        return {};
    }
}

// An mpv node tree built from a Qt value; owns every byte the tree points to.
class NodeBuilder {
public:
    explicit NodeBuilder(const QVariant& value) { build(m_root, value); }
    NodeBuilder(const NodeBuilder&) = delete;
    NodeBuilder& operator=(const NodeBuilder&) = delete;
    mpv_node* node() { return &m_root; }

private:
    char* keep(const QString& text) {
        m_strings.push_back(text.toUtf8());
        return m_strings.back().data();
    }

    void buildList(mpv_node& target, mpv_format format, const QStringList& keys, const QVariantList& values) {
        auto& list = m_lists.emplace_back();
        auto& nodes = m_nodes.emplace_back(static_cast<size_t>(values.size()));
        auto& keyPointers = m_keys.emplace_back();
        for (qsizetype i = 0; i < values.size(); ++i)
            build(nodes[static_cast<size_t>(i)], values[i]);
        for (const QString& key : keys)
            keyPointers.push_back(keep(key));
        list.num = static_cast<int>(values.size());
        list.values = nodes.data();
        list.keys = format == MPV_FORMAT_NODE_MAP ? keyPointers.data() : nullptr;
        target.format = format;
        target.u.list = &list;
    }

    void build(mpv_node& target, const QVariant& value) {
        switch (value.typeId()) {
        case QMetaType::Bool:
            target.format = MPV_FORMAT_FLAG;
            target.u.flag = value.toBool() ? 1 : 0;
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            target.format = MPV_FORMAT_INT64;
            target.u.int64 = value.toLongLong();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            target.format = MPV_FORMAT_DOUBLE;
            target.u.double_ = value.toDouble();
            break;
        case QMetaType::QString:
        case QMetaType::QByteArray:
            target.format = MPV_FORMAT_STRING;
            target.u.string = keep(value.toString());
            break;
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
            buildList(target, MPV_FORMAT_NODE_ARRAY, {}, value.toList());
            break;
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            buildList(target, MPV_FORMAT_NODE_MAP, map.keys(), map.values());
            break;
        }
        default:
            target.format = MPV_FORMAT_NONE;
            break;
        }
    }

    mpv_node m_root{};
    std::deque<QByteArray> m_strings;
    std::deque<mpv_node_list> m_lists;
    std::deque<std::vector<mpv_node>> m_nodes;
    std::deque<std::vector<char*>> m_keys;
};

qint64 toMs(const QVariant& seconds) {
    const double value = seconds.toDouble();
    return std::isfinite(value) && value > 0 ? static_cast<qint64>(std::llround(value * 1000.0)) : 0;
}

void destroyCore(mpv_handle* core) {
    if (!core)
        return;
    libmpv().mpv_terminate_destroy(core);
    // The engine's threads have ended; what they freed goes back to the system.
    ProcessHeap::returnFreedMemory();
}

QString disposedText(const char* what) {
    return QStringLiteral("player disposed (%1)").arg(QLatin1String(what));
}

// (Kept out of the coroutines: GCC 12 cannot compile QStringLiteral inside one.)
StateError refused(const char* what, int code) {
    return StateError(QStringLiteral("mpv refused %1: %2").arg(QLatin1String(what), mpvErrorText(code)));
}

StateError failed(const char* what, int code) {
    return StateError(QStringLiteral("mpv %1 failed: %2").arg(QLatin1String(what), mpvErrorText(code)));
}

QVariantList loadCommand(const QString& address) {
    return {QStringLiteral("loadfile"), address, QStringLiteral("replace")};
}

QVariantList seekCommand(qint64 positionMs) {
    const double seconds = static_cast<double>(std::max<qint64>(positionMs, 0)) / 1000.0;
    return {QStringLiteral("seek"), seconds, QStringLiteral("absolute")};
}

QVariantList seekHereCommand() {
    return {QStringLiteral("seek"), 0, QStringLiteral("relative+exact")};
}

StateError badRate(double rate) {
    return StateError(QStringLiteral("playback rate must be above 0, got %1").arg(rate));
}

} // namespace

// Resumes one awaiting command when the engine has answered it.
class MpvPlayer::PendingReply : public QObject {
    Q_OBJECT
public:
    PendingReply(MpvPlayer* player, std::uint64_t id) : m_player(player), m_id(id) {}
    ~PendingReply() override {
        if (m_player)
            m_player->m_pending.erase(m_id);
    }

Q_SIGNALS:
    void finished(int error);

private:
    QPointer<MpvPlayer> m_player;
    std::uint64_t m_id;
};

MpvPlayer::MpvPlayer(Output output, QObject* parent) : QObject(parent) {
    // mpv refuses to be created under a numeric locale other than "C" (it parses numbers with
    // the C library); Qt's application object may have set the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    m_core = std::shared_ptr<mpv_handle>(libmpv().mpv_create(), destroyCore);
    if (!m_core)
        throw StateError(QStringLiteral("mpv could not be created"));

    auto setOption = [this](const Option& option) {
        const int rc = libmpv().mpv_set_option_string(m_core.get(), option.name, option.value);
        if (rc < 0)
            throw StateError(
                QStringLiteral("mpv option %1=%2 refused: %3")
                    .arg(QLatin1String(option.name), QLatin1String(option.value), mpvErrorText(rc)));
    };
    for (const Option& option : kCommonOptions)
        setOption(option);
    std::span<const Option> outputOptions(kHeadlessOptions);
    if (output == Output::Screen)
        outputOptions = kScreenOptions;
    else if (output == Output::ScreenWithoutSound)
        outputOptions = kSilentScreenOptions;
    for (const Option& option : outputOptions)
        setOption(option);
    // Until the first address sets its own, the strictest choice.
    NodeBuilder demuxerOptions(
        QVariantMap{{QStringLiteral("protocol_whitelist"), QString::fromLatin1(kRemoteProtocols)}});
    if (const int rc =
            libmpv().mpv_set_option(m_core.get(), kDemuxerOptions, MPV_FORMAT_NODE, demuxerOptions.node());
        rc < 0)
        throw StateError(QStringLiteral("mpv option %1 refused: %2")
                             .arg(QLatin1String(kDemuxerOptions), mpvErrorText(rc)));

    if (const int rc = libmpv().mpv_initialize(m_core.get()); rc < 0)
        throw StateError(QStringLiteral("mpv could not be initialised: %1").arg(mpvErrorText(rc)));
    // Failure causes (an HTTP status, a refused connection) are only in the log, at warn level.
    if (const int rc = libmpv().mpv_request_log_messages(m_core.get(), "warn"); rc < 0)
        throw StateError(QStringLiteral("mpv log messages refused: %1").arg(mpvErrorText(rc)));
    for (const char* name : kObserved)
        if (const int rc = libmpv().mpv_observe_property(m_core.get(), 0, name, MPV_FORMAT_NODE); rc < 0)
            throw StateError(QStringLiteral("mpv property %1 cannot be observed: %2")
                                 .arg(QLatin1String(name), mpvErrorText(rc)));
    // Each file stops once it is read and before its first frame is decoded: its duration is known
    // then, and a start position set then is where its first frame comes from.
    if (const int rc = libmpv().mpv_hook_add(m_core.get(), 0, kPreloadedHook, 0); rc < 0)
        throw StateError(
            QStringLiteral("mpv hook %1 refused: %2").arg(QLatin1String(kPreloadedHook), mpvErrorText(rc)));

    // Called on mpv's threads; the events themselves are read on the UI thread. mpv holds its
    // wake-up lock while calling, and dispose() clears the callback under that lock, so the
    // player is alive whenever this runs.
    libmpv().mpv_set_wakeup_callback(
        m_core.get(), [](void* context) { static_cast<MpvPlayer*>(context)->requestDrain(); }, this);
}

MpvPlayer::~MpvPlayer() {
    dispose();
}

void MpvPlayer::requestDrain() {
    if (!m_drainQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

void MpvPlayer::dispose() {
    if (!m_core)
        return;
    libmpv().mpv_set_wakeup_callback(m_core.get(), nullptr, nullptr);
    // A renderer may still hold the engine for a moment; it must not go on playing meanwhile.
    const char* stop[] = {"stop", nullptr};
    libmpv().mpv_command_async(m_core.get(), 0, stop);
    m_core.reset();
    failPendingReplies();
    m_fileOpen = false;
    m_restarting = false;
    QPointer<MpvPlayer> self(this);
    updateDerivedState();
    if (self)
        Q_EMIT disposed();
}

void MpvPlayer::failPendingReplies() {
    // The awaiting coroutines resume from the event loop (qCoro's connection is queued).
    auto pending = std::exchange(m_pending, {});
    for (auto& [id, reply] : pending)
        Q_EMIT reply->finished(MPV_ERROR_UNINITIALIZED);
}

QCoro::Task<void> MpvPlayer::request(const char* what, const std::function<int(std::uint64_t)>& send) {
    if (!m_core)
        throw StateError(disposedText(what));
    const std::uint64_t id = m_nextReplyId++;
    PendingReply reply(this, id);
    if (const int rc = send(id); rc < 0)
        throw refused(what, rc);
    m_pending[id] = &reply;
    const int error = co_await qCoro(&reply, &PendingReply::finished);
    if (error == MPV_ERROR_UNINITIALIZED)
        throw StateError(disposedText(what));
    if (error < 0)
        throw failed(what, error);
}

QCoro::Task<void> MpvPlayer::setProperty(const char* name, QVariant value) {
    co_await request(name, [this, name, &value](std::uint64_t id) {
        NodeBuilder node(value);
        return libmpv().mpv_set_property_async(m_core.get(), id, name, MPV_FORMAT_NODE, node.node());
    });
}

QCoro::Task<void> MpvPlayer::command(QVariantList arguments) {
    const QByteArray name = arguments.value(0).toString().toUtf8();
    co_await request(name.constData(), [this, &arguments](std::uint64_t id) {
        NodeBuilder node(arguments);
        return libmpv().mpv_command_node_async(m_core.get(), id, node.node());
    });
}

void MpvPlayer::setDemuxerOptions(const QString& address) {
    NodeBuilder node(demuxerOptionsFor(address));
    if (const int rc =
            libmpv().mpv_set_property_async(m_core.get(), 0, kDemuxerOptions, MPV_FORMAT_NODE, node.node());
        rc < 0)
        throw refused(kDemuxerOptions, rc);
}

QCoro::Task<void> MpvPlayer::open(QString address, std::optional<qint64> startMs) {
    if (!m_core)
        throw StateError(disposedText("loadfile"));
    // The new address starts from a clean state; whatever the previous one still reports until
    // the engine starts the new one is ignored.
    m_awaitedEntryId = -1;
    m_mediaPending = true;
    m_requestedStartMs = startMs;
    m_startedAtMs.reset();
    QPointer<MpvPlayer> self(this);
    resetMedia();
    if (self)
        updateDerivedState();
    if (!self)
        throw StateError(disposedText("loadfile"));
    // Read by the demuxer when it opens the address. The engine handles requests in the order they
    // are made, so the load that follows sees it without waiting for this reply here.
    setDemuxerOptions(address);
    m_openReplyId = m_nextReplyId;
    co_await command(loadCommand(address));
    if (!self)
        throw StateError(disposedText("loadfile"));
    // Playback starts by itself once the address is loaded, even after a pause. Only after the
    // load: at the end of the previous address the engine pauses again on every turn of its loop
    // until a new address replaces it.
    co_await setProperty(prop::kPause, false);
}

QCoro::Task<void> MpvPlayer::play() {
    co_await setProperty(prop::kPause, false);
}

QCoro::Task<void> MpvPlayer::pause() {
    co_await setProperty(prop::kPause, true);
}

QCoro::Task<void> MpvPlayer::seek(qint64 positionMs) {
    QPointer<MpvPlayer> self(this);
    co_await command(seekCommand(positionMs));
    if (self)
        Q_EMIT seeked(std::max<qint64>(positionMs, 0));
}

QCoro::Task<void> MpvPlayer::setHardwareDecoding(bool enabled) {
    // auto-safe: only the decoders mpv knows to work, each falling back to software by itself
    // when it cannot take a stream, so a failing decoder never fails the episode.
    co_await setProperty(prop::kHwdec, QString::fromLatin1(enabled ? "auto-safe" : "no"));
}

QCoro::Task<void> MpvPlayer::setMediaTitle(QString title) {
    co_await setProperty("force-media-title", title);
}

QCoro::Task<void> MpvPlayer::setRate(double rate) {
    if (!(rate > 0) || !std::isfinite(rate))
        throw badRate(rate);
    co_await setProperty(prop::kSpeed, rate);
}

QCoro::Task<void> MpvPlayer::setVolume(double volume) {
    const double clamped = std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 0.0;
    co_await setProperty(prop::kVolume, clamped);
}

void MpvPlayer::resetMedia() {
    QPointer<MpvPlayer> self(this);
    if (m_positionMs != 0) {
        m_positionMs = 0;
        Q_EMIT positionChanged(0);
    }
    if (self && m_durationMs != 0) {
        m_durationMs = 0;
        Q_EMIT durationChanged(0);
    }
    if (self && m_completed) {
        m_completed = false;
        Q_EMIT completedChanged(false);
    }
}

void MpvPlayer::drainEvents() {
    m_drainQueued = false;
    // A signal handler may dispose of or even delete the player; check after every event.
    QPointer<MpvPlayer> self(this);
    while (self && m_core) {
        mpv_event* event = libmpv().mpv_wait_event(m_core.get(), 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event->data);
            const QVariant value = property->format == MPV_FORMAT_NODE
                                       ? fromNode(*static_cast<const mpv_node*>(property->data))
                                       : QVariant();
            handlePropertyChange(QString::fromUtf8(property->name), value);
            break;
        }
        case MPV_EVENT_LOG_MESSAGE: {
            const auto* line = static_cast<const mpv_event_log_message*>(event->data);
            handleLogLine(QString::fromUtf8(line->prefix), QString::fromUtf8(line->level),
                          QString::fromUtf8(line->text));
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event->reply_userdata == m_openReplyId && event->error >= 0) {
                const auto* reply = static_cast<const mpv_event_command*>(event->data);
                m_awaitedEntryId = fromNode(reply->result)
                                       .toMap()
                                       .value(QStringLiteral("playlist_entry_id"), -1)
                                       .toLongLong();
            }
            [[fallthrough]];
        case MPV_EVENT_SET_PROPERTY_REPLY:
            if (auto found = m_pending.find(event->reply_userdata); found != m_pending.end()) {
                PendingReply* reply = found->second;
                m_pending.erase(found);
                Q_EMIT reply->finished(event->error);
            }
            break;
        case MPV_EVENT_START_FILE: {
            const auto* start = static_cast<const mpv_event_start_file*>(event->data);
            if (start->playlist_entry_id == m_awaitedEntryId)
                m_mediaPending = false;
            m_fileOpen = true;
            m_restarting = true;
            updateDerivedState();
            break;
        }
        case MPV_EVENT_HOOK:
            applyRequestedStart();
            libmpv().mpv_hook_continue(m_core.get(), static_cast<const mpv_event_hook*>(event->data)->id);
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            m_restarting = false;
            updateDerivedState();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            m_fileOpen = false;
            m_restarting = false;
            updateDerivedState();
            if (!self)
                return;
            if (end->reason == MPV_END_FILE_REASON_ERROR && !m_mediaPending)
                Q_EMIT errorText(QStringLiteral("Playback ended: %1").arg(mpvErrorText(end->error)));
            else if (end->reason == MPV_END_FILE_REASON_EOF && !m_mediaPending && !m_completed) {
                m_completed = true;
                Q_EMIT completedChanged(true);
                if (self)
                    updateDerivedState();
            }
            break;
        }
        default:
            break;
        }
    }
}

void MpvPlayer::applyRequestedStart() {
    // Only the file of the last open, which the engine has started by now, uses the request.
    if (!m_requestedStartMs || m_mediaPending)
        return;
    const qint64 startMs = *std::exchange(m_requestedStartMs, std::nullopt);
    char* text = libmpv().mpv_get_property_string(m_core.get(), prop::kDuration);
    const double durationMs = text ? QByteArray(text).toDouble() * 1000.0 : 0.0;
    if (text)
        libmpv().mpv_free(text);
    // Outside the media (a stale position, a stream of unknown length) it starts at its beginning:
    // a start past the end would end it at once.
    if (startMs <= 0 || !(startMs < durationMs))
        return;
    const QByteArray seconds = QByteArray::number(static_cast<double>(startMs) / 1000.0, 'f', 3);
    if (libmpv().mpv_set_property_string(m_core.get(), prop::kFileStart, seconds.constData()) >= 0)
        m_startedAtMs = startMs;
}

void MpvPlayer::handlePropertyChange(const QString& name, const QVariant& value) {
    if (m_mediaPending && isMediaProperty(name))
        return;
    if (name == QLatin1String(prop::kTimePos)) {
        if (!value.isValid())
            return; // unloaded: the last position stays readable
        const qint64 ms = toMs(value);
        if (ms != m_positionMs) {
            m_positionMs = ms;
            Q_EMIT positionChanged(ms);
        }
    } else if (name == QLatin1String(prop::kDuration)) {
        if (!value.isValid())
            return;
        const qint64 ms = toMs(value);
        if (ms != m_durationMs) {
            m_durationMs = ms;
            Q_EMIT durationChanged(ms);
        }
    } else if (name == QLatin1String(prop::kVolume)) {
        if (value.isValid() && value.toDouble() != m_volume) {
            m_volume = value.toDouble();
            Q_EMIT volumeChanged(m_volume);
        }
    } else if (name == QLatin1String(prop::kSpeed)) {
        if (value.isValid() && value.toDouble() != m_rate) {
            m_rate = value.toDouble();
            Q_EMIT rateChanged(m_rate);
        }
    } else if (name == QLatin1String(prop::kEofReached)) {
        const bool reached = value.toBool();
        if (reached != m_completed) {
            m_completed = reached;
            QPointer<MpvPlayer> self(this);
            Q_EMIT completedChanged(reached);
            if (self)
                updateDerivedState();
        }
    } else if (name == QLatin1String(prop::kPause)) {
        m_paused = value.toBool();
        updateDerivedState();
    } else if (name == QLatin1String(prop::kPausedForCache)) {
        m_pausedForCache = value.toBool();
        updateDerivedState();
    } else if (name == QLatin1String(prop::kSeeking)) {
        m_seeking = value.toBool();
        updateDerivedState();
    } else if (name == QLatin1String(prop::kHwdecCurrent)) {
        // Empty until a video is being decoded; "no" for the software decoder.
        const QString decoder = value.toString();
        if (!decoder.isEmpty() && decoder != m_decoder) {
            m_decoder = decoder;
            Q_EMIT decoderChanged(m_decoder);
        }
    }
}

void MpvPlayer::updateDerivedState() {
    // Playing: an address is open, not paused and not at its end (where mpv pauses). Buffering:
    // an open address is waiting for its first frame, for the cache, or for a seek.
    const bool playing = m_fileOpen && !m_paused && !m_completed;
    const bool buffering = m_fileOpen && (m_restarting || m_pausedForCache || m_seeking);
    QPointer<MpvPlayer> self(this);
    if (playing != m_playing) {
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    }
    if (self && buffering != m_buffering) {
        m_buffering = buffering;
        Q_EMIT bufferingChanged(buffering);
    }
    const PlaybackState state = playing                      ? PlaybackState::Playing
                                : m_fileOpen && !m_completed ? PlaybackState::Paused
                                                             : PlaybackState::Stopped;
    if (self && state != m_playbackState) {
        m_playbackState = state;
        Q_EMIT playbackStateChanged(state);
    }
    MediaStatus status = MediaStatus::Loaded;
    if (m_completed)
        status = MediaStatus::EndOfMedia;
    else if (!m_fileOpen)
        status = m_mediaPending ? MediaStatus::Loading : MediaStatus::NoMedia;
    else if (m_restarting)
        status = MediaStatus::Loading;
    else if (m_pausedForCache || m_seeking)
        status = MediaStatus::Buffering;
    if (self && status != m_mediaStatus) {
        m_mediaStatus = status;
        Q_EMIT mediaStatusChanged(status);
    }
}

bool MpvPlayer::isFailureLine(const QString& component, const QString& level, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    // A missing sound device does not stop the picture; mpv goes on without sound.
    if (component == u"ao" || component.startsWith(u"ao/"))
        return false;
    // Probing for hardware decoders (CUDA, VA-API, VDPAU) fails on most machines, and mpv then
    // decodes in software; reporting it would fail every opening.
    if (trimmed.startsWith(u"AVHWDeviceContext:") || component == u"vaapi" || component == u"vdpau")
        return false;
    if (level == u"error" || level == u"fatal")
        return true;
    if (level != u"warn")
        return false;
    const bool networkOrDemuxer =
        std::any_of(kNetworkAndDemuxerComponents.begin(), kNetworkAndDemuxerComponents.end(),
                    [&](const char* name) { return component == QLatin1String(name); });
    if (!networkOrDemuxer)
        return false;
    const QString lower = trimmed.toLower();
    return std::any_of(kFailureWords.begin(), kFailureWords.end(),
                       [&](const char* word) { return lower.contains(QLatin1String(word)); });
}

void MpvPlayer::handleLogLine(const QString& component, const QString& level, const QString& text) {
    if (isFailureLine(component, level, text))
        Q_EMIT errorText(text.trimmed());
    else
        qCDebug(lcMpv).noquote() << "[" + component + "]" << level << text.trimmed();
}

// ---- rendering ----

std::unique_ptr<MpvPlayer::FrameRenderer>
MpvPlayer::createFrameRenderer(FrameRenderer::GetProcAddress getProcAddress, void* procContext,
                               std::function<void()> onUpdate) {
    if (!m_core)
        return nullptr;
    std::unique_ptr<FrameRenderer> renderer(new FrameRenderer);
    renderer->m_core = m_core;
    renderer->m_onUpdate = std::move(onUpdate);
    mpv_opengl_init_params glInit{getProcAddress, procContext};
    char apiType[] = MPV_RENDER_API_TYPE_OPENGL;
    // The X display lets hardware-decoded frames reach the picture without a copy (VA-API interop).
    void* x11Display = nullptr;
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        x11Display = x11->display();
#endif
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, apiType},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {x11Display ? MPV_RENDER_PARAM_X11_DISPLAY : MPV_RENDER_PARAM_INVALID, x11Display},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (const int rc = libmpv().mpv_render_context_create(&renderer->m_context, m_core.get(), params);
        rc < 0) {
        qCWarning(lcMpv) << "render context refused:" << mpvErrorText(rc);
        return nullptr;
    }
    libmpv().mpv_render_context_set_update_callback(
        renderer->m_context,
        [](void* context) {
            auto* self = static_cast<FrameRenderer*>(context);
            if (self->m_onUpdate)
                self->m_onUpdate();
        },
        renderer.get());
    // From now on pictures go to this renderer; a picture already playing into the null output
    // is moved over by selecting its track again.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<MpvPlayer>(this)] {
            if (self && self->m_core)
                runDetached(self->useRenderedOutput(), "moving the picture to the window");
        },
        Qt::QueuedConnection);
    return renderer;
}

QCoro::Task<void> MpvPlayer::useRenderedOutput() {
    QPointer<MpvPlayer> self(this);
    try {
        co_await setProperty(prop::kVideoOutput, QString::fromLatin1(kRenderedOutput));
    } catch (const StateError& error) {
        // Without its output the picture stays black while the sound plays on: a failure the user
        // must see, unless the engine was let go meanwhile.
        if (self && self->m_core)
            Q_EMIT self->errorText(error.text());
        co_return;
    }
    if (!self || !m_core || !m_fileOpen)
        co_return;
    try {
        // Selecting the track again does not always refill its packets from a stream; a seek to
        // where playback stands does. Both only speed up the first picture.
        co_await setProperty(prop::kVideoTrack, QString::fromLatin1("no"));
        if (self && m_core)
            co_await setProperty(prop::kVideoTrack, QString::fromLatin1("auto"));
        if (self && m_core)
            co_await command(seekHereCommand());
    } catch (const StateError& error) {
        qCInfo(lcMpv) << "moving the playing picture to the renderer:" << error.text();
    }
}

MpvPlayer::FrameRenderer::~FrameRenderer() {
    // Later pictures go nowhere until another renderer comes (only the asynchronous calls are
    // allowed on a render thread). The render context must go before the engine.
    const char* noOutput = kNoOutput;
    libmpv().mpv_set_property_async(m_core.get(), 0, prop::kVideoOutput, MPV_FORMAT_STRING, &noOutput);
    if (m_context)
        libmpv().mpv_render_context_free(m_context);
    // The engine goes with its last reference, which may be this one; destroying it waits for
    // mpv's threads, which the render thread must not do, so the UI thread lets it go.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [core = std::move(m_core)] {}, Qt::QueuedConnection);
    m_core.reset();
}

bool MpvPlayer::FrameRenderer::draws(const MpvPlayer* player) const {
    return player && player->m_core && player->m_core == m_core;
}

void MpvPlayer::FrameRenderer::render(int fbo, QSize size) {
    if (!m_context)
        return;
    mpv_opengl_fbo target{fbo, size.width(), size.height(), 0};
    int flipY = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &target},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    libmpv().mpv_render_context_render(m_context, params);
}

} // namespace quenna

namespace quenna {

QString MpvPlayer::engineVersion() {
    static const QString version = readEngineVersion();
    return version;
}

} // namespace quenna

#include "mpv_player.moc"
