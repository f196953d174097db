/*
 * Checks a web address, hands it to a replaceable launcher and reports a launch that fails through
 * both the return value and an optional listener.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

namespace quenna {

UrlOpener::UrlOpener(Launcher launcher) : m_launcher(std::move(launcher)) {
    // Calling an empty std::function throws std::bad_function_call, so open() relies on a launcher
    // being set here.
    if (!m_launcher)
        m_launcher = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool UrlOpener::isOpenable(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool UrlOpener::open(const QUrl& url) const {
    if (!isOpenable(url))
        return false;
    if (m_launcher(url))
        return true;
    if (m_failureListener)
        m_failureListener(url);
    return false;
}

void UrlOpener::setFailureListener(std::function<void(const QUrl&)> listener) {
    m_failureListener = std::move(listener);
}

} // namespace quenna
