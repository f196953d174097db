// Arbitrary bytes through the readers of directory replies, probe replies, recovery codes and the
// cached source table: they may reject anything, but never crash, hang or leak.

#include "core/errors.h"
#include "models/streaming_source.h"
#include "services/endpoint_manager.h"
#include "services/endpoint_readers.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

using quenna::EndpointManager;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The HTTP client hands over no reply longer than its kind's limit.
    if (static_cast<qint64>(size) > EndpointManager::kMaxDirectoryBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    const auto reply = quenna::endpoint_readers::readDirectoryReply(bytes);
    for (const auto& entry : reply.entries) {
        // What the reader hands on keeps the rules a scan relies on.
        if (entry.id.isEmpty() || entry.url.isEmpty() ||
            !entry.url.endsWith(QStringLiteral("/api/provide/")) ||
            !quenna::endpoint_readers::isGroupValue(entry.group))
            __builtin_trap();
    }
    if (!reply.accepted && !reply.entries.isEmpty())
        __builtin_trap();

    (void)quenna::endpoint_readers::passesDirectoryCheck(text);
    if (static_cast<qint64>(size) <= EndpointManager::kMaxProbeBytes)
        (void)quenna::endpoint_readers::readProbeReply(bytes, QStringLiteral("s"));
    (void)quenna::StreamingSource::fromCacheText(text);

    // Both as typed and behind the prefix, so that the fuzzer reaches the payload reader quickly.
    for (const QString& code :
         {text, QStringLiteral("STR1:") + text,
          QStringLiteral("STR1:") + QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding))}) {
        try {
            const QStringList addresses = quenna::endpoint_readers::decodeRecoveryCode(code);
            if (addresses.isEmpty())
                __builtin_trap();
        } catch (const quenna::Error&) {
        }
    }
    return 0;
}
