#pragma once
// Shows the episode being watched in the desktop's media controls (MPRIS 2): the object
// /org/mpris/MediaPlayer2 with the root and player interfaces, under the bus name
// org.mpris.MediaPlayer2.<application id> (with an instance suffix when another copy holds it).
// Without a session bus nothing is registered.

#include "platform/media_session.h"
#include "platform/mpris_root_adaptor.h"

#include <QObject>
#include <QString>

namespace quenna {

class MprisService : public QObject {
    Q_OBJECT
public:
    MprisService(MediaSession& session, QString applicationId, MprisRootAdaptor::Window window,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // Registers the object and asks for the name, without waiting for the bus's answer.
    void start();
    // The name held on the bus, once it was granted; else empty.
    QString busName() const { return m_busName; }

Q_SIGNALS:
    // The bus answered: busName() holds the name, or is empty when none could be had.
    void settled();

private:
    void requestName(const QString& name, bool lastTry);

    QString m_applicationId;
    QString m_busName;
    bool m_registered = false;
};

} // namespace quenna
