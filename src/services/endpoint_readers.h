#pragma once
// Readers of what the outside sends the endpoint manager: directory replies, probe answers and
// recovery codes, and the address forms they are compared in. Pure functions, so that they are
// tested and fuzzed without a network.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quenna::endpoint_readers {

// What one directory reply contributes to a scan.
struct DirectoryEntry {
    QString id;
    QString name;
    QString url; // normalized API address
    QString group;
    bool operator==(const DirectoryEntry&) const = default;
};

struct DirectoryReply {
    bool accepted = false;                   // "code", "api_version" and group all passed
    std::optional<qint64> mismatchedVersion; // "api_version" present and not 1
    std::optional<QString> serverVersion;    // trimmed "server_version" of a reply that is not version 1
    QList<DirectoryEntry> entries;           // only when accepted, in reply order
};

// A probe answer that arrived with status 200.
struct ProbeVerdict {
    enum class Kind { Usable, Unusable, VersionMismatch };
    Kind kind = Kind::Unusable;
    qint64 serverApiVersion = 0;
    std::optional<QString> serverVersion;
};

// A directory address: "https://" added when no scheme is given, trailing slashes dropped,
// "/api_list/" ensured; empty for blank text.
QString normalizeDirectoryAddress(const QString& text);
// An API node address the same way, with "/api/provide/".
QString normalizeApiAddress(const QString& text);
// Only http and https addresses with a host are ever requested: a directory must not be able to
// send the client to local files or other schemes.
bool isWebAddress(const QString& address);
// The body decoded by the charset its Content-Type declares, else as UTF-8 (the default of JSON).
QString decodeDeclaredText(const QByteArray& body, const QByteArray& contentType);

bool isGroupValue(const QString& group);
DirectoryReply readDirectoryReply(const QByteArray& body);
// The directory check of a recovery import: "code" 1, "api_version" 1, a group value, "sources" an array.
bool passesDirectoryCheck(const QString& text);
ProbeVerdict readProbeReply(const QByteArray& body, const QString& sourceId);
// The normalized http(s) directory addresses of a recovery code, without repeats; raises
// FormatError (or TypeError for a "v" that is not a number) with the code's fault.
QStringList decodeRecoveryCode(const QString& code);

} // namespace quenna::endpoint_readers
