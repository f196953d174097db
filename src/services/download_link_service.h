#pragma once
// Where a newer client can be downloaded: a page derived from the server's support address, or
// the built-in pages.

#include <QString>
#include <QStringList>
#include <optional>

namespace quenna {

class DownloadLinkService {
public:
    // "download." + the support host's last two labels, same scheme, path "/"; none when the
    // address is not http(s), has no host, or its host has fewer than two labels.
    static std::optional<QString> fromSupport(const QString& support);
    static QStringList resolve(const QString& freshSupport = {});
    static QStringList fallbackUrls();
};

} // namespace quenna
