/*
 * Describes the application to the desktop with values that stay fixed after construction, so no
 * change is ever announced for them. Raise and Quit go to the functions in Window, and the same
 * functions decide what CanRaise and CanQuit answer.
 */
#pragma once
// The org.mpris.MediaPlayer2 interface: who the player is, and raising or closing its window.

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <functional>

namespace quenna {

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // Either function may be left empty: its Can property then reads false and its slot does
    // nothing.
    struct Window {
        std::function<void()> raise;
        std::function<void()> quit;
    };

    MprisRootAdaptor(QObject* host, QString desktopEntry, Window window);

    QString identity() const { return QStringLiteral("Quenna"); }
    QString desktopEntry() const { return m_desktopEntry; }
    // A std::function converts to true when it holds something to call, so the answer cannot
    // disagree with what Quit() does.
    bool canQuit() const { return bool(m_window.quit); }
    bool canRaise() const { return bool(m_window.raise); }
    // False because no track list interface is offered alongside this one.
    bool hasTrackList() const { return false; }
    // Nothing is opened from outside: what plays comes from the catalog.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise();
    void Quit();

private:
    QString m_desktopEntry;
    Window m_window;
};

} // namespace quenna
