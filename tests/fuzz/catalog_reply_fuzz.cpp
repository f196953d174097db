// Arbitrary bytes through every catalog reply reader: the envelope check, pages, categories,
// details with their episode lists, and the report acknowledgement.

#include "core/errors.h"
#include "models/video_category.h"
#include "models/video_detail.h"
#include "models/video_page.h"
#include "services/report_reply.h"
#include "services/streaming_api.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The HTTP client hands over no catalog reply longer than this.
    if (static_cast<qint64>(size) > quenna::StreamingApi::kMaxReplyBytes)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    (void)quenna::Episode::parsePlayText(QString::fromUtf8(body));
    try {
        (void)quenna::readReportReply(200, body);
    } catch (const quenna::Error&) {
    }
    const auto reply = quenna::parseJson(body);
    if (!reply)
        return 0;
    const auto guarded = [](auto&& read) {
        try {
            read();
        } catch (const quenna::Error&) {
        }
    };
    guarded([&] { (void)quenna::VideoPage::fromReply(*reply, QStringLiteral("s")); });
    guarded([&] { (void)quenna::VideoCategory::listFromReply(*reply); });
    guarded([&] { (void)quenna::VideoDetail::fromReply(*reply, QStringLiteral("s")); });
    return 0;
}
