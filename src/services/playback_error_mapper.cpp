#include "services/playback_error_mapper.h"

#include "core/errors.h"

#include <QRegularExpression>
#include <array>
#include <functional>

namespace quenna {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char16_t*> needles) {
    for (const char16_t* needle : needles)
        if (text.contains(QStringView(needle)))
            return true;
    return false;
}

// A status from 500 to 599 standing as a word; "5030" is not one.
bool hasServerErrorStatus(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("\\b5\\d\\d\\b"));
    return pattern.match(text).hasMatch();
}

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
             return containsAny(t, {u"0xffffd8ba", u"10054", u"connection reset", u"reset by peer"});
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
             return t.contains(u"certificate") && containsAny(t, {u"verify", u"invalid", u"hostname"});
         },
         "P211", "安全证书验证失败，请稍后再试", false, 100},
        {[](const QString& t) {
             return containsAny(t, {u"tls", u"ssl", u"handshake"});
         },
         "P210", "安全连接失败，请稍后再试", true, 95},
        {[](const QString& t) {
             return containsAny(t, {u"403", u"forbidden"});
         },
         "P219", "当前视频暂不可用，请稍后再试", false, 90},
        {[](const QString& t) {
             return containsAny(t, {u"404", u"not found"});
         },
         "P220", "当前视频暂不可用，请稍后再试", false, 90},
        {[](const QString& t) { return t.contains(u"429"); }, "P221", "请求过于频繁，请稍后再试", true, 85},
        {hasServerErrorStatus, "P222", "播放服务暂时异常，请稍后再试", true, 85},
        {[](const QString& t) {
             return containsAny(t, {u"timed out", u"timeout"});
         },
         "P215", "播放连接超时，请稍后再试", true, 80},
        {[](const QString& t) {
             return t.contains(u"segment") && containsAny(t, {u"failed", u"error"});
         },
         "P312", "视频分片加载失败，请稍后再试", true, 72},
        {[](const QString& t) {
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

const QString kRetryLater = QStringLiteral("暂时无法播放，请稍后再试");

} // namespace

PlaybackFailure PlaybackErrorMapper::_f(const QString& code, const QString& stage, const QString& message,
                                        const QString& detail, int generation, bool retryable, int priority,
                                        std::optional<QString> host) {
    return PlaybackFailure{code, stage, message, detail, std::move(host), generation, retryable, priority};
}

PlaybackFailure PlaybackErrorMapper::fromNative(const QString& text, int generation,
                                                std::optional<QString> host, const QString& stage) {
    const QString detail = text.trimmed();
    const QString lower = detail.toLower();
    for (const NativeRow& row : nativeRows())
        if (row.test(lower))
            return _f(QString::fromLatin1(row.code), stage, QString::fromUtf8(row.message), detail,
                      generation, row.retryable, row.priority, std::move(host));
    return _f(QStringLiteral("P901"), stage, kRetryLater, detail, generation, true, 10, std::move(host));
}

PlaybackFailure PlaybackErrorMapper::openException(const std::exception& error, int generation,
                                                   std::optional<QString> host) {
    const QString text = errorText(error);
    PlaybackFailure failure = fromNative(text, generation, host, QStringLiteral("media_open"));
    if (failure.code != u"P901")
        return failure;
    return _f(QStringLiteral("P007"), QStringLiteral("media_open"), kRetryLater, text, generation, true, 40,
              std::move(host));
}

PlaybackFailure PlaybackErrorMapper::fromApi(const std::exception& error, int generation) {
    const QString detail = errorText(error);
    const QString lower = detail.toLower();
    const auto make = [&](const char* code, const char* message, int priority) {
        return _f(QString::fromLatin1(code), QStringLiteral("detail"), QString::fromUtf8(message), detail,
                  generation, true, priority);
    };
    if (dynamic_cast<const TimeoutError*>(&error) != nullptr || lower.contains(u"timeout"))
        return make("P106", "服务请求超时，请稍后再试", 70);
    if (containsAny(lower, {u"handshakeexception", u"handshake"}))
        return make("P107", "服务连接异常，请稍后再试", 90);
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
    return _f(QStringLiteral("P502"), QStringLiteral("metadata"), QStringLiteral("视频加载较慢，请稍后再试"),
              QStringLiteral("metadata did not become ready within 20 seconds"), generation, true, 20,
              std::move(host));
}

PlaybackFailure PlaybackErrorMapper::invalidUrl(int generation) {
    return _f(QStringLiteral("P114"), QStringLiteral("media_url"), QStringLiteral("播放地址无效，请稍后再试"),
              QStringLiteral("invalid media url"), generation, false, 85);
}

PlaybackFailure PlaybackErrorMapper::noEpisode(int generation) {
    return _f(QStringLiteral("P112"), QStringLiteral("detail"), QStringLiteral("当前视频暂无可播放内容"),
              QStringLiteral("detail returned no episodes"), generation, false, 80);
}

} // namespace quenna
