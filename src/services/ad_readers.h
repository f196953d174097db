#pragma once
// Readers and builders of what the ad service exchanges with the outside: the ad pack, image
// names, the click-tracking address. Pure functions, so that they are tested and fuzzed alone.

#include "models/ad_item.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace quenna::ad_readers {

// Items of the JSON array after "packJson"; empty when there is none; raises FormatError when the
// array is not valid JSON.
QList<AdItem> readPack(const QString& text);
// Whether mark is prefix followed by a decimal integer in low..high.
bool markInRange(const QString& mark, const QString& prefix, qint64 low, qint64 high);
// An http or https address with a host.
bool isWebAddress(const QString& text);
// A stable 16-digit hexadecimal hash (FNV-1a of the UTF-8 bytes), for file names.
QString stableHash(const QString& text);
// The file extension for an image by its content type, else by its address, else ".img".
QString imageExtension(const QString& contentType, const QString& address);
// The token with every character outside A-Z, a-z, 0-9, "_", "." and "-" replaced by "_".
QString tokenDirectoryName(const QString& token);
QString userAgent(const QString& osName, const QString& osVersion, const QString& appVersion);
// The click-tracking address on the node's host; invalid when the node address has no host.
QUrl trackingUrl(const QString& nodeAddress, const AdItem& item, const QString& placement, double height,
                 double width, const QString& agent, qint64 nowUs);

} // namespace quenna::ad_readers
