#pragma once
// The thin player component over libmpv: one engine per instance, awaitable commands, and the
// engine's state as properties with one change signal each. Every libmpv call of the client is in
// this class (its frame renderer included), so no other file needs to know mpv's vocabulary.

#include <QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_render_context;

namespace quenna {

class MpvPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A player is created by the screen that owns it")
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(PlaybackState playbackState READ playbackState NOTIFY playbackStateChanged)
    Q_PROPERTY(MediaStatus mediaStatus READ mediaStatus NOTIFY mediaStatusChanged)

public:
    enum class Output {
        Screen,             // video through a VideoSurface, audio on the desktop's device (or none)
        ScreenWithoutSound, // video through a VideoSurface, no audio output (tests of the picture)
        Headless,           // no video or audio output at all: command-line playback, tests, benchmarks
    };

    // Whether the open address moves: stopped (nothing open, or at its end), playing or paused.
    enum class PlaybackState { Stopped, Playing, Paused };
    Q_ENUM(PlaybackState)
    // Where the open address is: none; loading (not started yet, or waiting for its first frame);
    // buffering (waiting for the cache or a seek); loaded (frames flow); at its end.
    enum class MediaStatus { NoMedia, Loading, Buffering, Loaded, EndOfMedia };
    Q_ENUM(MediaStatus)

    // Creates and initialises the engine. Throws StateError when libmpv refuses to start or
    // refuses one of the options (every option is checked).
    explicit MpvPlayer(Output output = Output::Screen, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // Starts playing address; completes when the engine has accepted it. Whether the media can be
    // loaded is reported later, by a duration or by error texts. With startMs, the first frame and
    // the first position reported come from there, when it lies inside the media.
    QCoro::Task<void> open(QString address, std::optional<qint64> startMs = std::nullopt);
    // Where the media of the last open started, when it started at the position asked for.
    std::optional<qint64> startedAt() const { return m_startedAtMs; }
    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> seek(qint64 positionMs);
    // Lets the engine decode on the graphics card where it can (off by default).
    QCoro::Task<void> setHardwareDecoding(bool enabled);
    // What the desktop's sound mixer and media lists call the stream instead of its file name.
    QCoro::Task<void> setMediaTitle(QString title);
    // rate must be above 0.
    QCoro::Task<void> setRate(double rate);
    // volume on the 0–100 scale; clamped to it.
    QCoro::Task<void> setVolume(double volume);
    // Stops playback and releases the engine. Later commands throw StateError; awaiting commands
    // finish with StateError. Safe while a VideoSurface is drawing a frame.
    void dispose();
    bool isDisposed() const { return !m_core; }

    bool playing() const { return m_playing; }
    bool buffering() const { return m_buffering; }
    qint64 position() const { return m_positionMs; }
    qint64 duration() const { return m_durationMs; }
    double volume() const { return m_volume; }
    double rate() const { return m_rate; }
    bool completed() const { return m_completed; }
    // The decoder in use ("no" for software, "vaapi", ...), once a video is being decoded.
    QString decoder() const { return m_decoder; }
    PlaybackState playbackState() const { return m_playbackState; }
    MediaStatus mediaStatus() const { return m_mediaStatus; }

    // Whether a log line of the engine names a failure worth reporting; the lines that pass are
    // emitted as errorText. Public so that the choice can be tested on recorded lines.
    static bool isFailureLine(const QString& component, const QString& level, const QString& text);
    // The engine's own version text ("mpv 0.35.1"), empty when it cannot be loaded; loads the
    // engine the first time it is asked.
    static QString engineVersion();

    // Draws the engine's picture through mpv's OpenGL render API. Lives on the render thread:
    // created, used and destroyed there while the GUI thread is blocked or unaffected. It shares
    // the engine with the player, so the render context is always freed before the engine is.
    class FrameRenderer {
    public:
        using GetProcAddress = void* (*)(void* context, const char* name);
        ~FrameRenderer();
        FrameRenderer(const FrameRenderer&) = delete;
        FrameRenderer& operator=(const FrameRenderer&) = delete;

        // Renders the current frame into the bound framebuffer object fbo of the given size.
        void render(int fbo, QSize size);
        // Whether this renderer draws the engine that player currently holds.
        bool draws(const MpvPlayer* player) const;

    private:
        friend class MpvPlayer;
        FrameRenderer() = default;
        std::shared_ptr<mpv_handle> m_core;
        mpv_render_context* m_context = nullptr;
        std::function<void()> m_onUpdate;
    };

    // Creates a renderer on the current (render) thread's OpenGL context. onUpdate is called from
    // one of mpv's threads whenever a new frame should be drawn. Returns nothing once disposed.
    // Call only while the GUI thread is blocked (a scene graph synchronisation).
    std::unique_ptr<FrameRenderer> createFrameRenderer(FrameRenderer::GetProcAddress getProcAddress,
                                                       void* procContext, std::function<void()> onUpdate);

Q_SIGNALS:
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void volumeChanged(double volume);
    void rateChanged(double rate);
    void completedChanged(bool completed);
    void playbackStateChanged(quenna::MpvPlayer::PlaybackState state);
    void mediaStatusChanged(quenna::MpvPlayer::MediaStatus status);
    // A failure the engine reported, trimmed, naming its cause ("HTTP error 404 …",
    // "… Connection refused", "Failed to open …").
    void errorText(const QString& text);
    // A seek was accepted; positionMs is where it goes.
    void seeked(qint64 positionMs);
    void decoderChanged(const QString& decoder);
    // The engine has been released (dispose or destruction).
    void disposed();

private:
    class PendingReply;
    QCoro::Task<void> request(const char* what, const std::function<int(std::uint64_t id)>& send);
    // Sends pictures to the renderer that was just made; a refusal is reported as errorText.
    QCoro::Task<void> useRenderedOutput();
    QCoro::Task<void> setProperty(const char* name, QVariant value);
    QCoro::Task<void> command(QVariantList arguments);
    void setDemuxerOptions(const QString& address);
    void requestDrain();
    void drainEvents();
    void handlePropertyChange(const QString& name, const QVariant& value);
    void applyRequestedStart();
    void handleLogLine(const QString& component, const QString& level, const QString& text);
    void updateDerivedState();
    void resetMedia();
    void failPendingReplies();

    std::shared_ptr<mpv_handle> m_core;
    std::atomic<bool> m_drainQueued{false};
    std::uint64_t m_nextReplyId = 1;
    std::map<std::uint64_t, PendingReply*> m_pending;
    // The last open: its loadfile request, the playlist entry the engine made of it, and whether
    // the engine has not started that entry yet (until then media properties are stale).
    std::uint64_t m_openReplyId = 0;
    std::int64_t m_awaitedEntryId = -1;
    bool m_mediaPending = false;
    std::optional<qint64> m_requestedStartMs;
    std::optional<qint64> m_startedAtMs;

    // Raw engine flags; playing and buffering are derived from them in one place.
    bool m_fileOpen = false;   // between start-file and end-file
    bool m_restarting = false; // the first frame after opening or seeking is not out yet
    bool m_paused = false;
    bool m_pausedForCache = false;
    bool m_seeking = false;

    bool m_playing = false;
    bool m_buffering = false;
    PlaybackState m_playbackState = PlaybackState::Stopped;
    MediaStatus m_mediaStatus = MediaStatus::NoMedia;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    double m_volume = 100.0;
    double m_rate = 1.0;
    bool m_completed = false;
    QString m_decoder;
};

} // namespace quenna
