/*
 * Parses ad data and builds names and addresses from it, without keeping state or touching files
 * or the network. Unfit input gives an empty list, false or an empty URL; only readPack throws,
 * when the bracketed text is not JSON. The ad service feeds it the downloaded pack, the picture
 * addresses and the click details.
 */
#include "services/ad_readers.h"

#include "core/errors.h"
#include "core/json_text.h"

#include <QUrl>
#include <cmath>

namespace quenna::ad_readers {

namespace {

// Strictly a decimal integer with an optional sign; no blanks, no other characters.
std::optional<qint64> parseInteger(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    // A sign alone, such as "-", has no digits after it and is refused.
    qsizetype start = (text.front() == u'+' || text.front() == u'-') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    // The digits may still exceed 64 bits; toLongLong then clears ok and the result is nullopt.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// HTML form encoding of one value: UTF-8, unreserved characters kept, a space as "+".
QByteArray formEncode(const QString& value) {
    // The space is exempted from encoding and then turned into "+", while a real plus sign has
    // already become "%2B": "a b+c" gives "a+b%2Bc".
    return QUrl::toPercentEncoding(value, QByteArray(" "), QByteArray()).replace(' ', '+');
}

} // namespace

QList<AdItem> readPack(const QString& text) {
    // The pack is a script, not plain JSON, so the list is cut out from the first "[" after the
    // marker to the last "]" of the whole text. A "]" behind the list would be cut out with it and
    // make the parse fail.
    const qsizetype marker = text.indexOf(QStringLiteral("packJson"));
    if (marker < 0)
        return {};
    const qsizetype open = text.indexOf(u'[', marker);
    const qsizetype close = text.lastIndexOf(u']');
    if (open < 0 || close < 0 || open >= close)
        return {};
    const auto json = parseJson(text.mid(open, close - open + 1));
    if (!json)
        throw FormatError(QStringLiteral("The ad pack's list is not valid JSON"));
    if (!json->is_array())
        return {};
    QList<AdItem> items;
    for (const Json& element : *json) {
        if (!element.is_object())
            continue;
        AdItem item = AdItem::fromJson(element);
        // An ad without a mark is dropped, since the mark decides which group it belongs to.
        if (!item.mark.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

bool markInRange(const QString& mark, const QString& prefix, qint64 low, qint64 high) {
    if (!mark.startsWith(prefix))
        return false;
    // With prefix "a" and the range 101 to 115, "a107" fits, while "a116", "a" and "a107x" do not.
    const auto number = parseInteger(QStringView(mark).mid(prefix.size()));
    return number && *number >= low && *number <= high;
}

bool isWebAddress(const QString& text) {
    const QUrl url(text);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

QString stableHash(const QString& text) {
    // The 64-bit FNV-1a start value and prime; unsigned overflow wraps, as the hash requires.
    // Changing either gives every stored picture another file name.
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text.toUtf8()) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    // Padded with zeros to 16 digits, so that the names keep one length.
    return QStringLiteral("%1").arg(hash, 16, 16, QChar(u'0'));
}

QString imageExtension(const QString& contentType, const QString& address) {
    // The type is compared exactly, so callers pass it in lower case and without parameters.
    static const QList<QPair<QString, QString>> byType = {
        {QStringLiteral("image/png"), QStringLiteral(".png")},
        {QStringLiteral("image/gif"), QStringLiteral(".gif")},
        {QStringLiteral("image/webp"), QStringLiteral(".webp")},
        {QStringLiteral("image/jpeg"), QStringLiteral(".jpg")},
    };
    for (const auto& [type, extension] : byType)
        if (contentType == type)
            return extension;
    // Only the path is looked at, so a query after the file name does not hide its ending.
    const QString path = QUrl(address).path().toLower();
    for (const QString& ending :
         {QStringLiteral(".png"), QStringLiteral(".gif"), QStringLiteral(".webp"), QStringLiteral(".jpg")})
        if (path.endsWith(ending))
            return ending;
    if (path.endsWith(u".jpeg"))
        return QStringLiteral(".jpg");
    return QStringLiteral(".img");
}

QString tokenDirectoryName(const QString& token) {
    QString name;
    // Walks code points, not UTF-16 units, so a character outside the basic plane becomes one "_"
    // instead of two.
    for (const char32_t c : token.toUcs4()) {
        const bool kept = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') ||
                          c == U'_' || c == U'.' || c == U'-';
        name.append(kept ? QChar(char16_t(c)) : QChar(u'_'));
    }
    return name;
}

QString userAgent(const QString& osName, const QString& osVersion, const QString& appVersion) {
    return osName + QStringLiteral(" | ") + osVersion + QStringLiteral(" | StreamingClient/") + appVersion;
}

QUrl trackingUrl(const QString& nodeAddress, const AdItem& item, const QString& placement, double height,
                 double width, const QString& agent, qint64 nowUs) {
    const QUrl node(nodeAddress);
    if (!node.isValid() || node.host().isEmpty())
        return {};
    // Only scheme, host and port of the node are taken over; its own path and query are dropped.
    QUrl base;
    base.setScheme(node.scheme());
    base.setHost(node.host());
    if (node.port() != -1)
        base.setPort(node.port());
    base.setPath(QStringLiteral("/streaming/trackclick/"));
    const QList<QPair<const char*, QString>> parameters = {
        {"id", QStringLiteral("800999")},
        {"webpageName", item.mark},
        {"ref", item.url},
        {"url", placement},
        {"userAgent", agent},
        {"width", QString::number(std::llround(width))},
        {"height", QString::number(std::llround(height))},
        {"rand", QString::number(nowUs)},
    };
    QByteArray query;
    for (const auto& [name, value] : parameters) {
        if (!query.isEmpty())
            query.append('&');
        query.append(name).append('=').append(formEncode(value));
    }
    // The query is encoded already, so it is joined as bytes and parsed as encoded; setting it as
    // text could change the escapes.
    return QUrl::fromEncoded(base.toEncoded() + '?' + query, QUrl::StrictMode);
}

} // namespace quenna::ad_readers
