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

private:
    Launcher m_launcher;
};

} // namespace quenna
