#pragma once
// Build-time settings: the built-in API-list directories and download pages.

#include <QStringList>

namespace quenna {

class BuildConfig {
public:
    // The built-in directory addresses, from the comma-separated build setting.
    static QStringList builtinApiLists();
    // The built-in download pages, from the comma-separated build setting.
    static QStringList builtinDownloadUrls();

    // Splits a comma-separated list: pieces trimmed, empty ones dropped, only http/https addresses
    // with a host kept, repeats dropped keeping the first.
    static QStringList parseAddressList(const QString& text);
};

} // namespace quenna
