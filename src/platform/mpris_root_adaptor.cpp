/*
 * Passes the desktop's raise and quit calls to the functions given at construction; an empty
 * function makes its call do nothing.
 */
#include "platform/mpris_root_adaptor.h"

namespace quenna {

MprisRootAdaptor::MprisRootAdaptor(QObject* host, QString desktopEntry, Window window)
    : QDBusAbstractAdaptor(host), m_desktopEntry(std::move(desktopEntry)), m_window(std::move(window)) {}

void MprisRootAdaptor::Raise() {
    if (m_window.raise)
        m_window.raise();
}

void MprisRootAdaptor::Quit() {
    if (m_window.quit)
        m_window.quit();
}

} // namespace quenna
