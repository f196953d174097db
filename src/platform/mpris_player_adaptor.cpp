/*
 * Answers the desktop's property reads and commands from whatever player the session holds at that
 * moment, keeping no player pointer of its own. Times are microseconds on the bus and milliseconds
 * in the player, and volume runs from 0 to 1 on the bus and from 0 to 100 in the player, so values
 * are converted as they cross. When the session or its player signals a change, a fresh snapshot
 * of the properties is compared with the last one and the difference is sent. Player commands are
 * started through runDetached, and their outcome is not reported to the caller.
 */
#include "platform/mpris_player_adaptor.h"

#include "core/detached_task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>
#include <cmath>

namespace quenna {

namespace {
// Must be the path the host object is registered under, because announceChanges addresses its
// signal by hand.
constexpr auto kObjectPath = "/org/mpris/MediaPlayer2";
// Must equal the "D-Bus Interface" class info in the header, or listeners would take the changes
// for another interface's.
constexpr auto kInterface = "org.mpris.MediaPlayer2.Player";
} // namespace

MprisPlayerAdaptor::MprisPlayerAdaptor(QObject* host, MediaSession& session, QString trackPrefix)
    : QDBusAbstractAdaptor(host), m_session(session), m_trackPrefix(std::move(trackPrefix)) {
    setAutoRelaySignals(false);
    // The starting point for comparison: without it the first announcement would carry every
    // property instead of the changed ones.
    m_lastAnnounced = announced();
    connect(&session, &MediaSession::changed, this, [this] {
        followPlayer();
        announceChanges();
    });
    followPlayer();
}

// Runs on each session change, even when the player stayed the same. Dropping the old connections
// first keeps one jump from going out as two Seeked signals, and a replaced player from being
// heard at all.
void MprisPlayerAdaptor::followPlayer() {
    for (const auto& connection : m_playerConnections)
        disconnect(connection);
    m_playerConnections.clear();
    MpvPlayer* player = m_session.player();
    if (!player)
        return;
    const auto changed = [this] { announceChanges(); };
    m_playerConnections << connect(player, &MpvPlayer::playbackStateChanged, this, changed)
                        << connect(player, &MpvPlayer::volumeChanged, this, changed)
                        << connect(player, &MpvPlayer::rateChanged, this, changed)
                        << connect(player, &MpvPlayer::durationChanged, this, changed)
                        << connect(player, &MpvPlayer::disposed, this, changed)
                        << connect(player, &MpvPlayer::seeked, this,
                                   [this](qint64 positionMs) { Q_EMIT Seeked(positionMs * 1000); });
}

QString MprisPlayerAdaptor::playbackStatus() const {
    const MpvPlayer* player = m_session.player();
    if (!player || player->isDisposed())
        return QStringLiteral("Stopped");
    switch (player->playbackState()) {
    case MpvPlayer::PlaybackState::Playing:
        return QStringLiteral("Playing");
    case MpvPlayer::PlaybackState::Paused:
        return QStringLiteral("Paused");
    case MpvPlayer::PlaybackState::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

double MprisPlayerAdaptor::rate() const {
    const MpvPlayer* player = m_session.player();
    return player ? player->rate() : 1.0;
}

// NaN and infinities are dropped first, since NaN would pass both the comparison with 0 and the
// clamp. Other values are brought into range: 3.0 becomes 2.0 and 0.25 becomes 0.5, while 0 or -1
// pauses and leaves the rate alone.
void MprisPlayerAdaptor::setRate(double rate) {
    MpvPlayer* player = m_session.player();
    if (!player || !std::isfinite(rate))
        return;
    // A rate of 0 is the interface's way of saying pause.
    if (rate <= 0) {
        Pause();
        return;
    }
    runDetached(player->setRate(std::clamp(rate, kMinimumRate, kMaximumRate)), "changing the rate");
}

// The number grows with each publish, so an id that a client kept from an earlier episode no
// longer matches in SetPosition.
QDBusObjectPath MprisPlayerAdaptor::trackId() const {
    if (!m_session.nowPlaying())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    return QDBusObjectPath(m_trackPrefix + QString::number(m_session.track()));
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    const std::optional<NowPlaying>& now = m_session.nowPlaying();
    if (!now)
        return {};
    QVariantMap map{
        {QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId())},
        {QStringLiteral("xesam:title"),
         now->episode.isEmpty() ? now->title : now->title + u' ' + now->episode},
        {QStringLiteral("xesam:album"), now->title},
    };
    // The length is left out until the player knows a duration above 0; a later durationChanged
    // then announces the metadata again with it. 90,000 ms is given as 90,000,000.
    if (const MpvPlayer* player = m_session.player(); player && player->duration() > 0)
        map.insert(QStringLiteral("mpris:length"), qlonglong(player->duration()) * 1000);
    if (!now->artFile.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(now->artFile).toString());
    return map;
}

double MprisPlayerAdaptor::volume() const {
    const MpvPlayer* player = m_session.player();
    return player ? player->volume() / 100.0 : 1.0;
}

// 0.25 sets the player to 25, and 1.5 is cut to 1.0 and sets 100. NaN has to be refused beforehand
// because the clamp would let it through.
void MprisPlayerAdaptor::setVolume(double volume) {
    if (MpvPlayer* player = m_session.player(); player && std::isfinite(volume))
        runDetached(player->setVolume(std::clamp(volume, 0.0, 1.0) * 100.0), "changing the volume");
}

qlonglong MprisPlayerAdaptor::position() const {
    const MpvPlayer* player = m_session.player();
    return player ? qlonglong(player->position()) * 1000 : 0;
}

bool MprisPlayerAdaptor::canGoNext() const {
    return m_session.nowPlaying() && m_session.nowPlaying()->canGoNext;
}

bool MprisPlayerAdaptor::canGoPrevious() const {
    return m_session.nowPlaying() && m_session.nowPlaying()->canGoPrevious;
}

void MprisPlayerAdaptor::Next() {
    m_session.next();
}

void MprisPlayerAdaptor::Previous() {
    m_session.previous();
}

void MprisPlayerAdaptor::Pause() {
    if (MpvPlayer* player = m_session.player())
        runDetached(player->pause(), "pausing");
}

void MprisPlayerAdaptor::Play() {
    if (MpvPlayer* player = m_session.player())
        runDetached(player->play(), "playing");
}

void MprisPlayerAdaptor::PlayPause() {
    // Without a player this falls through to Play(), which then does nothing.
    if (const MpvPlayer* player = m_session.player(); player && player->playing())
        Pause();
    else
        Play();
}

void MprisPlayerAdaptor::Stop() {
    // A catalog stream has no stopped state of its own: paused at its beginning.
    if (MpvPlayer* player = m_session.player()) {
        runDetached(player->pause(), "pausing");
        runDetached(player->seek(0), "seeking");
    }
}

// The offset is relative and may be negative. At 5,000 ms an offset of -8,000,000 gives -3,000,
// which is raised to 0. At 55,000 of 60,000 ms an offset of 10,000,000 gives 65,000, past the end,
// so it acts as Next(), which does nothing when there is no next episode. While the duration is
// unknown (0), no upper bound applies.
void MprisPlayerAdaptor::Seek(qlonglong offset) {
    MpvPlayer* player = m_session.player();
    if (!player)
        return;
    const qint64 target = player->position() + offset / 1000;
    if (player->duration() > 0 && target > player->duration()) {
        Next();
        return;
    }
    runDetached(player->seek(std::max<qint64>(target, 0)), "seeking");
}

// Unlike Seek, a position past the end is dropped and does not lead to the next episode. With no
// duration known yet, only the track and the sign are checked.
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& track, qlonglong position) {
    MpvPlayer* player = m_session.player();
    // A request meant for an earlier track, or outside this one, is ignored.
    if (!player || track != trackId() || position < 0 ||
        (player->duration() > 0 && position / 1000 > player->duration()))
        return;
    runDetached(player->seek(position / 1000), "seeking");
}

void MprisPlayerAdaptor::OpenUri(const QString&) {
    // Addresses come from the catalog only; the root interface lists no scheme to open.
}

// The keys must be the exact D-Bus property names, as they go out unchanged in PropertiesChanged.
// A property that can change, apart from Position, has to be listed here or listeners will not
// hear of it.
QVariantMap MprisPlayerAdaptor::announced() const {
    return {
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Rate"), rate()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPlay()},
        {QStringLiteral("CanSeek"), canPlay()},
    };
}

// QtDBus does not send PropertiesChanged for an adaptor's properties by itself, so it is built
// here. Several player signals may lead here for one change; the first sends it, and the rest find
// no difference and send nothing. If only the volume moved, the map holds the single entry Volume.
void MprisPlayerAdaptor::announceChanges() {
    const QVariantMap now = announced();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_lastAnnounced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_lastAnnounced = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The signal's three arguments are the interface name, the changed values, and the names of
    // properties changed without a value, of which there are none here.
    signal << QLatin1String(kInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace quenna
