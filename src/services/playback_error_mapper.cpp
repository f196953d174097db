/*
 * Turns errors into PlaybackFailure values. Engine texts are stripped of addresses and run through
 * an ordered table of rows. Exceptions from opening media first look for a row by their type and
 * fall back to that text route, while catalog errors have a shorter chain of tests of their own.
 * The remaining functions choose their code from the call alone. Every result is assembled in _f.
 * rowOfKind finds rows by code, so the codes in the table are also lookup keys.
 */
#include "services/playback_error_mapper.h"

#include "core/errors.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace quenna {

namespace {

// Matching is case-sensitive and ignores word boundaries, so callers pass lower-cased text and
// lower-case needles.
bool containsAny(const QString& text, std::initializer_list<const char16_t*> needles) {
    for (const char16_t* needle : needles)
        if (text.contains(QStringView(needle)))
            return true;
    return false;
}

// A number standing as a word: "HTTP error 404" holds 404, "5030" and "cdn4041" do not.
bool hasNumber(const QString& text, const char* pattern) {
    // The pattern goes in as a regular expression, not as literal text: "5\\d\\d" accepts 500 to
    // 599 standing alone. The boundaries also reject a digit run that touches a letter or
    // underscore.
    return QRegularExpression(QStringLiteral("\\b(%1)\\b").arg(QLatin1StringView(pattern)))
        .match(text)
        .hasMatch();
}

// Engine texts name addresses ("Failed to open http://127.0.0.1:42911/v/404/index.m3u8", "port =
// 10054"): the digits of a port or a path are neither a status nor a socket error, so an address is
// read only for whether it points at a playlist.
QString withoutAddresses(const QString& lower) {
    // Expects lower-cased text, since the scheme part lists only lower-case letters. The match
    // runs to the next white space, so a closing quote or comma directly after an address
    // disappears with it.
    static const QRegularExpression address(QStringLiteral("[a-z][a-z0-9+.-]*://\\S+"));
    static const QRegularExpression port(QStringLiteral("\\bport\\s*=\\s*\\d+"));
    QString text;
    // End of the last address copied over; the text between two matches is taken from here, and
    // the tail after the loop.
    qsizetype last = 0;
    for (auto it = address.globalMatch(lower); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text += QStringView(lower).mid(last, match.capturedStart() - last);
        // The marker keeps the word "m3u8", which the P301 row tests for. Neither marker may
        // contain a word that another row looks for, or every text with an address would match
        // that row.
        text += match.capturedView().contains(u".m3u8") ? QStringLiteral("(m3u8 address)")
                                                        : QStringLiteral("(address)");
        last = match.capturedEnd();
    }
    text += QStringView(lower).mid(last);
    // "port = 10054" shrinks to "port"; left in, the number would satisfy the P207 row.
    return text.replace(port, QStringLiteral("port"));
}

// One diagnosis. The test receives the lower-cased text without addresses, so its needles must be
// lower case. The code is plain ASCII and the message UTF-8, which is how fromRow decodes them.
struct NativeRow {
    std::function<bool(const QString&)> test;
    const char* code;
    const char* message;
    bool retryable;
    int priority;
};

// Ordered: the first row whose test holds wins, so the more specific diagnoses come first.
const std::array<NativeRow, 15>& nativeRows() {
    static const std::array<NativeRow, 15> rows{{
        {[](const QString& t) {
             // The bare number counts only as a whole word, hence hasNumber beside the substring
             // tests.
             return containsAny(t, {u"0xffffd8ba", u"connection reset", u"reset by peer"}) ||
                    hasNumber(t, "10054");
         },
         "P207", "网络连接被中断，请稍后再试", true, 100},
        {[](const QString& t) { return t.contains(u"connection refused"); }, "P206",
         "播放服务连接失败，请稍后再试", true, 95},
        {[](const QString& t) {
             return containsAny(t, {u"network is unreachable", u"network unreachable"});
         },
         "P209", "当前网络不可用，请检查网络后重试", true, 95},
        {[](const QString& t) {
             return containsAny(t, {u"could not resolve", u"failed to resolve", u"name or service not known",
                                    u"no such host"});
         },
         "P201", "播放域名解析失败，请稍后再试", true, 100},
        {[](const QString& t) {
             // Stands before the general TLS row: "ssl certificate verify failed" satisfies both,
             // and only this one marks the failure as not retryable. The word "certificate" alone
             // is not enough.
             return t.contains(u"certificate") && containsAny(t, {u"verify", u"invalid", u"hostname"});
         },
         "P211", "安全证书验证失败，请稍后再试", false, 100},
        {[](const QString& t) {
             return containsAny(t, {u"tls", u"ssl", u"handshake"});
         },
         "P210", "安全连接失败，请稍后再试", true, 95},
        {[](const QString& t) { return t.contains(u"forbidden") || hasNumber(t, "403"); }, "P219",
         "当前视频暂不可用，请稍后再试", false, 90},
        {[](const QString& t) { return t.contains(u"not found") || hasNumber(t, "404"); }, "P220",
         "当前视频暂不可用，请稍后再试", false, 90},
        {[](const QString& t) { return hasNumber(t, "429"); }, "P221", "请求过于频繁，请稍后再试", true, 85},
        {[](const QString& t) { return hasNumber(t, "5\\d\\d"); }, "P222", "播放服务暂时异常，请稍后再试",
         true, 85},
        {[](const QString& t) {
             // Precedes the segment and playlist rows, so a segment that timed out is reported as
             // P215 and not as P312.
             return containsAny(t, {u"timed out", u"timeout"});
         },
         "P215", "播放连接超时，请稍后再试", true, 80},
        {[](const QString& t) {
             // "failed to open segment 12" gives P312 here; the next row would also accept it
             // because of "failed to open".
             return t.contains(u"segment") && containsAny(t, {u"failed", u"error"});
         },
         "P312", "视频分片加载失败，请稍后再试", true, 72},
        {[](const QString& t) {
             // The broadest of the network rows, reached when no more exact cause was named. An
             // address ending in a playlist matches through the marker left by withoutAddresses.
             return containsAny(t, {u"m3u8", u"hls", u"failed to open"});
         },
         "P301", "视频流加载失败，请稍后再试", true, 65},
        {[](const QString& t) { return t.contains(u"demux"); }, "P412", "视频格式解析失败，请稍后再试", false,
         60},
        {[](const QString& t) {
             return containsAny(t, {u"codec", u"decoder"});
         },
         "P404", "当前视频格式暂不支持", false, 60},
    }};
    return rows;
}

// Shared by the two fallbacks, P901 and P007, which differ in code and priority but tell the user
// the same.
const QString kRetryLater = QStringLiteral("暂时无法播放，请稍后再试");

PlaybackFailure fromRow(const NativeRow& row, const QString& stage, const QString& detail, int generation,
                        std::optional<QString> host) {
    return PlaybackErrorMapper::_f(QString::fromLatin1(row.code), stage, QString::fromUtf8(row.message),
                                   detail, generation, row.retryable, row.priority, std::move(host));
}

// The code must be in the table. Q_ASSERT checks that in debug builds only, so a code changed in
// nativeRows has to be changed in rowOfKind too. Taking a string_view makes the comparison one of
// characters, not of pointers.
const NativeRow& rowOf(std::string_view code) {
    const auto& rows = nativeRows();
    const auto* row =
        std::find_if(rows.begin(), rows.end(), [&](const NativeRow& r) { return r.code == code; });
    Q_ASSERT(row != rows.end());
    return *row;
}

// The row that a failure's own kind names, where it carries one: a transport failure's cause, a
// timeout, an HTTP status.
const NativeRow* rowOfKind(const std::exception& error) {
    // The returned pointers lead into the static table and stay valid for the whole run; null
    // means that the type says nothing definite and the text has to decide.
    if (const auto* network = dynamic_cast<const NetworkError*>(&error)) {
        switch (network->kind()) {
        case NetworkError::Kind::refused:
            return &rowOf("P206");
        case NetworkError::Kind::reset:
            return &rowOf("P207");
        case NetworkError::Kind::hostNotFound:
            return &rowOf("P201");
        case NetworkError::Kind::tlsHandshake:
            return &rowOf("P210");
        case NetworkError::Kind::certificate:
            return &rowOf("P211");
        // Leaves the function at once, so the tests below are not tried for a network error.
        case NetworkError::Kind::other:
            return nullptr;
        }
    }
    if (dynamic_cast<const TimeoutError*>(&error) != nullptr)
        return &rowOf("P215");
    // A status without a row, such as 410, falls through to null; 503 gives P222.
    if (const auto* http = dynamic_cast<const HttpError*>(&error)) {
        const int status = http->status();
        if (status == 403)
            return &rowOf("P219");
        if (status == 404)
            return &rowOf("P220");
        if (status == 429)
            return &rowOf("P221");
        if (status >= 500 && status <= 599)
            return &rowOf("P222");
    }
    return nullptr;
}

} // namespace

PlaybackFailure PlaybackErrorMapper::_f(const QString& code, const QString& stage, const QString& message,
                                        const QString& detail, int generation, bool retryable, int priority,
                                        std::optional<QString> host) {
    // The values are matched to the fields of PlaybackFailure by position, and host moves from
    // last parameter to fifth field. Reordering the struct means reordering this list.
    return PlaybackFailure{code, stage, message, detail, std::move(host), generation, retryable, priority};
}

PlaybackFailure PlaybackErrorMapper::fromNative(const QString& text, int generation,
                                                std::optional<QString> host, const QString& stage) {
    const QString detail = text.trimmed();
    const QString lower = withoutAddresses(detail.toLower());
    for (const NativeRow& row : nativeRows())
        if (row.test(lower))
            return fromRow(row, stage, detail, generation, std::move(host));
    // openException recognises "nothing matched" by this code, so no table row may use P901.
    return _f(QStringLiteral("P901"), stage, kRetryLater, detail, generation, true, 10, std::move(host));
}

PlaybackFailure PlaybackErrorMapper::openException(const std::exception& error, int generation,
                                                   std::optional<QString> host) {
    const QString text = errorText(error);
    // The type goes first because it is exact, whereas the wording of a message may hit an
    // unrelated row.
    if (const NativeRow* row = rowOfKind(error))
        return fromRow(*row, QStringLiteral("media_open"), text.trimmed(), generation, std::move(host));
    // host is copied here, not moved, because the fallback below still needs it.
    PlaybackFailure failure = fromNative(text, generation, host, QStringLiteral("media_open"));
    if (failure.code != u"P901")
        return failure;
    // Priority 40 instead of the 10 of P901: an opening that failed for an unknown reason says
    // more than an unknown engine text.
    return _f(QStringLiteral("P007"), QStringLiteral("media_open"), kRetryLater, text, generation, true, 40,
              std::move(host));
}

PlaybackFailure PlaybackErrorMapper::fromApi(const std::exception& error, int generation) {
    const QString detail = errorText(error);
    // Used for the tests only; detail keeps the original spelling. Addresses are not taken out
    // here, unlike in fromNative.
    const QString lower = detail.toLower();
    // Fixes what the catalog failures share: stage "detail", retryable, and no host.
    const auto make = [&](const char* code, const char* message, int priority) {
        return _f(QString::fromLatin1(code), QStringLiteral("detail"), QString::fromUtf8(message), detail,
                  generation, true, priority);
    };
    if (dynamic_cast<const TimeoutError*>(&error) != nullptr || lower.contains(u"timeout"))
        return make("P106", "服务请求超时，请稍后再试", 70);
    if (containsAny(lower, {u"handshakeexception", u"handshake"}))
        return make("P107", "服务连接异常，请稍后再试", 90);
    // Tested before the node-list phrases below, so a text that names both is reported as P105.
    if (containsAny(lower, {u"all nodes for source", u"selected source has no api nodes"}))
        return make("P105", "当前服务节点暂不可用，请稍后再试", 75);
    if (containsAny(lower, {u"all apilist nodes", u"no apilist", u"apilist"}))
        return make("P101", "服务列表暂不可用，请稍后再试", 75);
    return make("P110", "视频信息获取失败，请稍后再试", 30);
}

PlaybackFailure PlaybackErrorMapper::progressError(const std::exception& error, int generation, bool saving) {
    // Only logged: playback goes on normally, which is what the message says.
    return _f(saving ? QStringLiteral("P702") : QStringLiteral("P701"),
              saving ? QStringLiteral("progress_save") : QStringLiteral("resume_load"),
              QStringLiteral("播放正常"), errorText(error), generation, false, 5);
}

PlaybackFailure PlaybackErrorMapper::metadataTimeout(int generation, std::optional<QString> host) {
    // The 20 seconds are only words in the logged detail; nothing here measures them, so they must
    // follow the limit that the caller applies.
    return _f(QStringLiteral("P502"), QStringLiteral("metadata"), QStringLiteral("视频加载较慢，请稍后再试"),
              QStringLiteral("metadata did not become ready within 20 seconds"), generation, true, 20,
              std::move(host));
}

PlaybackFailure PlaybackErrorMapper::invalidUrl(int generation) {
    // Not retryable: the same address would be just as invalid the next time.
    return _f(QStringLiteral("P114"), QStringLiteral("media_url"), QStringLiteral("播放地址无效，请稍后再试"),
              QStringLiteral("invalid media url"), generation, false, 85);
}

PlaybackFailure PlaybackErrorMapper::noEpisode(int generation) {
    return _f(QStringLiteral("P112"), QStringLiteral("detail"), QStringLiteral("当前视频暂无可播放内容"),
              QStringLiteral("detail returned no episodes"), generation, false, 80);
}

} // namespace quenna
