#pragma once
// Keeps the display from blanking while video is shown, through the freedesktop ScreenSaver
// D-Bus inhibit. Where there is no session bus or no such service, it quietly does nothing.

#include <QObject>
#include <QString>
#include <optional>

namespace quenna {

class ScreenAwake : public QObject {
    Q_OBJECT
public:
    explicit ScreenAwake(QString reason, QObject* parent = nullptr);
    ~ScreenAwake() override;

    // Asks for (true) or releases (false) the inhibit; repeated calls with the same value do nothing.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Whether the desktop granted the inhibit (false until its answer arrives, and without a bus).
    bool isInhibiting() const { return m_cookie.has_value(); }

Q_SIGNALS:
    void inhibitingChanged(bool inhibiting);

private:
    void inhibit();
    void release();

    QString m_reason;
    bool m_active = false;
    // Answers of earlier requests can arrive after a release; each request has its own number.
    quint64 m_request = 0;
    std::optional<uint> m_cookie;
};

} // namespace quenna
