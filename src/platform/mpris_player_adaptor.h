#pragma once
// The org.mpris.MediaPlayer2.Player interface over the media session: what plays, its state,
// position, volume and rate, and the desktop's commands. Changed properties are announced with
// PropertiesChanged (except Position, which listeners read when they need it, as the interface
// asks), and jumps with Seeked.

#include "platform/media_session.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QMetaObject>
#include <QVariantMap>

namespace quenna {

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPlay)
    Q_PROPERTY(bool CanSeek READ canPlay)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    static constexpr double kMinimumRate = 0.5;
    static constexpr double kMaximumRate = 2.0;

    // host carries the adaptor on the bus; trackPrefix is the object path tracks are named under.
    MprisPlayerAdaptor(QObject* host, MediaSession& session, QString trackPrefix);

    QString playbackStatus() const;
    double rate() const;
    void setRate(double rate);
    QVariantMap metadata() const;
    double volume() const;
    void setVolume(double volume);
    qlonglong position() const;
    double minimumRate() const { return kMinimumRate; }
    double maximumRate() const { return kMaximumRate; }
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const { return m_session.player() != nullptr; }
    bool canControl() const { return true; }

    // The object path of the current track ("NoTrack" when nothing plays).
    QDBusObjectPath trackId() const;

public Q_SLOTS:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offset);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position);
    void OpenUri(const QString& uri);

Q_SIGNALS:
    void Seeked(qlonglong position);

private:
    // Every announced property as it reads now.
    QVariantMap announced() const;
    // Sends PropertiesChanged with what moved since the last announcement.
    void announceChanges();
    void followPlayer();

    MediaSession& m_session;
    QString m_trackPrefix;
    QVariantMap m_lastAnnounced;
    QList<QMetaObject::Connection> m_playerConnections;
};

} // namespace quenna
