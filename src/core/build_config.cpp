/*
 * Turns two comma-separated build settings into lists of web addresses, parsed anew on each call;
 * an unusable entry is skipped without an error.
 */
#include "core/build_config.h"

#include "build_settings.h"

#include <QUrl>

namespace quenna {

QStringList BuildConfig::parseAddressList(const QString& text) {
    QStringList result;
    for (const QString& raw : text.split(u',')) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        // Strict mode makes a malformed address invalid, where the default mode would try to
        // repair it.
        const QUrl url(piece, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
            continue;
        // Compares the trimmed text, not the parsed address: two that differ only in a final slash
        // both stay.
        if (!result.contains(piece))
            result.append(piece);
    }
    return result;
}

QStringList BuildConfig::builtinApiLists() {
    return parseAddressList(QString::fromUtf8(QUENNA_BUILTIN_API_LISTS_TEXT));
}

QStringList BuildConfig::builtinDownloadUrls() {
    return parseAddressList(QString::fromUtf8(QUENNA_BUILTIN_DOWNLOAD_URLS_TEXT));
}

} // namespace quenna
