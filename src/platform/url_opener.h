#pragma once
// Hands web addresses to the desktop's browser. Only http and https ever leave the client.

#include <QUrl>
#include <functional>

namespace quenna {

class UrlOpener {
public:
    using Launcher = std::function<bool(const QUrl&)>;

    // The default launcher is the desktop's (QDesktopServices); tests pass one that records.
    explicit UrlOpener(Launcher launcher = {});

    static bool isOpenable(const QUrl& url);
    // Returns false without launching anything for another scheme or an address without a host.
    bool open(const QUrl& url) const;
    // Told about an address the desktop could not open (no browser, a broken opener), so that the
    // user learns it instead of a click that does nothing. Refused schemes are not reported.
    void setFailureListener(std::function<void(const QUrl&)> listener);

private:
    Launcher m_launcher;
    std::function<void(const QUrl&)> m_failureListener;
};

} // namespace quenna
