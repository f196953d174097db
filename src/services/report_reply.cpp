/*
 * Turns a report reply into its acknowledgement text or an exception, testing the HTTP status
 * before parsing the body.
 */
#include "services/report_reply.h"

#include "core/errors.h"
#include "core/json_text.h"

namespace quenna {

QString readReportReply(int status, const QByteArray& body) {
    if (status < 200 || status > 299)
        throw StateError(QStringLiteral("report HTTP %1").arg(status));
    const auto reply = parseJson(body);
    if (!reply || !reply->is_object())
        throw FormatError(QStringLiteral("report reply is not a JSON object"));
    // A successful HTTP status is not enough; the body carries its own code, which must be 200
    // too.
    if (numberOf(*reply, "code") == 200)
        return textOf(*reply, "msg", QStringLiteral("收到反馈，将会尽快处理。"));
    throw ApiBusinessException(textOf(*reply, "msg", QStringLiteral("报告提交失败")));
}

} // namespace quenna
