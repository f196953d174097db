// Arbitrary bytes through the ad pack reader and the ad record reader and writer.

#include "core/json_text.h"
#include "models/ad_item.h"
#include "services/ad_readers.h"
#include "services/ad_service.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The HTTP client hands over no pack longer than this.
    if (static_cast<qint64>(size) > quenna::AdService::kMaxPackBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Half the inputs get the marker in front, so that short inputs reach the list reader.
    const QString text = (size > 0 && (data[0] & 1))
                             ? QStringLiteral("var packJson = ") + QString::fromUtf8(bytes.mid(1))
                             : QString::fromUtf8(bytes);
    try {
        for (const quenna::AdItem& item : quenna::ad_readers::readPack(text)) {
            // What is written to current.json must read back as the same record.
            if (quenna::AdItem::fromJson(item.toJson()) != item)
                __builtin_trap();
            (void)quenna::AdService::belongsTo(item, quenna::AdGroup::text);
            (void)quenna::ad_readers::imageExtension(QString(), item.pic);
            (void)quenna::ad_readers::stableHash(item.pic);
        }
    } catch (const std::exception&) {
        // A list that is not valid JSON fails the refresh; that is an answer, not a crash.
    }
    if (const auto json = quenna::parseJson(bytes); json && json->is_object())
        (void)quenna::AdItem::fromJson(*json).toJson().dump(-1, ' ', false,
                                                            quenna::Json::error_handler_t::replace);
    (void)quenna::ad_readers::tokenDirectoryName(QString::fromUtf8(bytes));
    return 0;
}
