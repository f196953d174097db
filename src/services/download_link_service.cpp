/*
 * Derives a download page from a support address by string work alone, without any request, and
 * uses the built-in pages when that yields none.
 */
#include "services/download_link_service.h"

#include "core/build_config.h"

#include <QUrl>

namespace quenna {

std::optional<QString> DownloadLinkService::fromSupport(const QString& support) {
    const QUrl url(support.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        return std::nullopt;
    QStringList labels;
    // A trailing dot in the host would otherwise count as an empty last label.
    for (const QString& label : url.host().toLower().split(u'.'))
        if (!label.trimmed().isEmpty())
            labels.append(label);
    if (labels.size() < 2)
        return std::nullopt;
    // The host a.b.c.d gives download.c.d; the support address's port, path and query are dropped.
    return scheme + QStringLiteral("://download.") + labels[labels.size() - 2] + u'.' + labels.last() + u'/';
}

QStringList DownloadLinkService::resolve(const QString& freshSupport) {
    if (auto page = fromSupport(freshSupport))
        return {*page};
    return fallbackUrls();
}

QStringList DownloadLinkService::fallbackUrls() {
    return BuildConfig::builtinDownloadUrls();
}

} // namespace quenna
