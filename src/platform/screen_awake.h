#pragma once
// Keeps the display from blanking while video is shown. It asks the desktop portal's Inhibit
// first (what sandboxed and modern desktops answer), then the freedesktop ScreenSaver interface;
// where there is no session bus or neither service, it quietly does nothing. Every call is
// asynchronous: a slow or absent desktop service never stalls the UI thread.

#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <optional>

namespace quenna {

class ScreenAwake : public QObject {
    Q_OBJECT
public:
    // Who granted the inhibit.
    enum class Grant { None, Portal, ScreenSaver };

    explicit ScreenAwake(QString reason, QObject* parent = nullptr);
    ~ScreenAwake() override;

    // Asks for (true) or releases (false) the inhibit; repeated calls with the same value do nothing.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Whether the desktop granted the inhibit (false until its answer arrives, and without a bus).
    bool isInhibiting() const { return grant() != Grant::None; }
    Grant grant() const;

Q_SIGNALS:
    void inhibitingChanged(bool inhibiting);
    // The answer to a request is known: granted by one of the services, or by none.
    void settled();

private:
    void inhibitThroughPortal(quint64 request);
    void inhibitThroughScreenSaver(quint64 request);
    // Whether an answer to request still matters (nothing was released or asked for since).
    bool isCurrent(quint64 request) const { return request == m_request && m_active; }
    void release();

    QString m_reason;
    bool m_active = false;
    // Answers of earlier requests can arrive after a release; each request has its own number.
    quint64 m_request = 0;
    std::optional<QDBusObjectPath> m_portalHandle;
    std::optional<uint> m_cookie;
};

} // namespace quenna
