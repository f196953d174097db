/*
 * Turns raw text and bytes into checked values: addresses in one canonical form, directory
 * entries, probe verdicts and the address list of a recovery code. Directory and probe replies go
 * through a chain of tests, and the result object starts out as a refusal that is raised only when
 * the tests allow it, so an early return is already a valid answer. Recovery codes work the other
 * way and report each fault by throwing. The functions share only the constant group table and
 * keep no state between calls, so they can be called in any order.
 */
#include "services/endpoint_readers.h"

#include "core/api_version.h"
#include "core/errors.h"
#include "core/json_text.h"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <array>

namespace quenna::endpoint_readers {

namespace {

// The accepted group values; the words must come in this order.
const std::array<QString, 7> kGroupValues = {
    QStringLiteral("pool"),
    QStringLiteral("chain"),
    QStringLiteral("links"),
    QStringLiteral("pool,chain"),
    QStringLiteral("pool,links"),
    QStringLiteral("chain,links"),
    QStringLiteral("pool,chain,links"),
};

QString normalizeAddress(const QString& text, QStringView suffix) {
    QString address = text.trimmed();
    if (address.isEmpty())
        return {};
    if (!address.contains(u"://"))
        address.prepend(u"https://");
    // The slashes must go before the suffix test: "/api_list/" does not end with "/api_list", and
    // the suffix would be added twice.
    while (address.endsWith(u'/'))
        address.chop(1);
    if (!address.endsWith(suffix))
        address.append(suffix);
    address.append(u'/');
    return address;
}

std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

// When several charset parameters are present the last one wins. Names match in any case and
// quotes are removed, so Charset="utf-8" gives utf-8.
QString decodeDeclaredText(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray parameter = part.trimmed();
        if (parameter.toLower().startsWith("charset="))
            charset = parameter.mid(8).trimmed().replace('"', "");
    }
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData());
    // A charset name Qt has no decoder for falls back to UTF-8 instead of failing the reply.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder(body);
}

QString normalizeDirectoryAddress(const QString& text) {
    return normalizeAddress(text, u"/api_list");
}

QString normalizeApiAddress(const QString& text) {
    return normalizeAddress(text, u"/api/provide");
}

// Compares the whole string exactly, so callers trim and lowercase first. "pool,chain" passes,
// while "chain,pool" and "pool, chain" do not.
bool isGroupValue(const QString& group) {
    return std::find(kGroupValues.begin(), kGroupValues.end(), group) != kGroupValues.end();
}

DirectoryReply readDirectoryReply(const QByteArray& body) {
    DirectoryReply reply;
    try {
        const auto json = parseJson(body);
        if (!json || !json->is_object())
            return reply;
        if (numberOf(*json, "code") != 1)
            return reply;
        // Tested before the group, so a server of another version is reported as such even if its
        // group is unknown here. A missing version also ends here, with mismatchedVersion left
        // empty.
        const auto version = numberOf(*json, "api_version");
        if (version != kClientApiVersion) {
            reply.mismatchedVersion = version;
            reply.serverVersion = nonEmpty(textOf(*json, "server_version").trimmed());
            return reply;
        }
        const QString group = textOf(*json, "group").trimmed().toLower();
        if (!isGroupValue(group))
            return reply;
        const Json* sources = fieldOf(*json, "sources");
        if (sources && !sources->is_null() && !sources->is_array())
            return reply; // "sources" of another type is a type error: the directory adds nothing
        // From here an absent, null or empty "sources" still counts as an accepted directory, one
        // with no entries. passesDirectoryCheck is stricter and demands an array.
        reply.accepted = true;
        if (!sources || sources->is_null())
            return reply;
        // A faulty item is skipped without spoiling the rest. Repeated ids are kept, in reply
        // order.
        for (const Json& item : *sources) {
            if (!item.is_object())
                continue;
            DirectoryEntry entry;
            entry.id = textOf(item, "id").trimmed();
            if (entry.id.isEmpty())
                continue;
            entry.name = textOf(item, "name", entry.id).trimmed();
            entry.url = normalizeApiAddress(textOf(item, "url"));
            if (entry.url.isEmpty())
                continue;
            // An item without a group takes the directory's. The whole value must match: in a
            // "pool,chain" directory an item marked "pool" is dropped.
            entry.group = textOf(item, "group", group).trimmed().toLower();
            if (entry.group != group)
                continue;
            reply.entries.append(std::move(entry));
        }
    } catch (const std::exception&) {
        // A fresh object, because the reply may already be accepted and partly filled when an item
        // throws.
        return DirectoryReply{};
    }
    return reply;
}

bool passesDirectoryCheck(const QString& text) {
    try {
        const auto json = parseJson(text);
        if (!json || !json->is_object())
            return false;
        if (numberOf(*json, "code") != 1 || numberOf(*json, "api_version") != kClientApiVersion)
            return false;
        if (!isGroupValue(textOf(*json, "group").trimmed().toLower()))
            return false;
        const Json* sources = fieldOf(*json, "sources");
        return sources && sources->is_array();
    } catch (const std::exception&) {
        return false;
    }
}

ProbeVerdict readProbeReply(const QByteArray& body, const QString& sourceId) {
    ProbeVerdict verdict;
    try {
        const auto json = parseJson(body);
        if (!json || !json->is_object() || numberOf(*json, "code") != 1)
            return verdict;
        // Unlike a directory reply, a probe answer may leave the version out; only a version that
        // is present and different is a mismatch.
        const auto version = numberOf(*json, "api_version");
        if (version && *version != kClientApiVersion) {
            verdict.kind = ProbeVerdict::Kind::VersionMismatch;
            verdict.serverApiVersion = *version;
            verdict.serverVersion = nonEmpty(textOf(*json, "server_version").trimmed());
            return verdict;
        }
        // A node may leave its source unnamed, but one that names a different source stays
        // Unusable.
        const QString source = textOf(*json, "source").trimmed();
        if (!source.isEmpty() && source != sourceId)
            return verdict;
        verdict.kind = ProbeVerdict::Kind::Usable;
    } catch (const std::exception&) {
        return ProbeVerdict{};
    }
    return verdict;
}

// Has no catch of its own, so exceptions from the JSON helpers reach the caller along with the
// ones thrown here.
QStringList decodeRecoveryCode(const QString& code) {
    static const QString prefix = QStringLiteral("STR1:");
    const QString trimmed = code.trimmed();
    if (!trimmed.startsWith(prefix))
        throw FormatError(QStringLiteral("恢复码前缀错误"));
    // Restores base64 padding that the code may lack: a payload of 10 characters gets two "=" to
    // reach 12.
    QString payload = trimmed.mid(prefix.size()).trimmed();
    while (payload.size() % 4 != 0)
        payload.append(u'=');

    const auto undecodable = [] { return FormatError(QStringLiteral("恢复码无法解码")); };
    // Anything outside Latin-1 becomes '?', which the base64url alphabet rejects.
    const auto decoded = QByteArray::fromBase64Encoding(
        payload.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw undecodable();
    // Stateless makes a character cut off at the end count as an error; a stateful decoder would
    // hold it back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        throw undecodable();
    const auto json = parseJson(text);
    if (!json || !json->is_object())
        throw undecodable();

    const auto version = numberOf(*json, "v");
    // The type must be known to be a string before get_ref, which throws on any other JSON type.
    const Json* type = fieldOf(*json, "type");
    if (version != 1 || !type || !type->is_string() ||
        type->get_ref<const std::string&>() != "streaming_apilist")
        throw FormatError(QStringLiteral("恢复码数据格式错误"));

    const Json* lists = fieldOf(*json, "api_list");
    if (!lists || !lists->is_array() || lists->empty())
        throw FormatError(QStringLiteral("恢复码没有 APIList"));
    QStringList addresses;
    // Unusable addresses are passed over, and the code fails only if none remain. Repeats are
    // compared after normalizing, so two spellings of one directory count once.
    for (const Json& item : *lists) {
        const QString address = normalizeDirectoryAddress(textForm(item));
        if (isWebAddress(address) && !addresses.contains(address))
            addresses.append(address);
    }
    if (addresses.isEmpty())
        throw FormatError(QStringLiteral("恢复码 URL 无效"));
    return addresses;
}

} // namespace quenna::endpoint_readers
