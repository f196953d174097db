/*
 * Checks how playback failures are sorted into codes, each with a user message, a retry flag and a
 * priority. Raw player text goes through fromNative, exceptions from opening media through
 * openException, and exceptions from the service through fromApi; a few fixed failures are built
 * directly. The tests for exceptions throw a real error and catch it as std::exception, so the
 * mapper has to recognise the concrete type itself. Stage, host and generation describe the
 * attempt and are carried along without affecting the code.
 */
#include "core/errors.h"
#include "services/playback_error_mapper.h"

#include <gtest/gtest.h>

using namespace quenna;

namespace {

// One native error text with the classification expected for it. Stage, host and generation are
// the same for all rows and are therefore checked in the loop.
struct NativeCase {
    const char* text;
    const char* code;
    bool retryable;
    int priority;
};

} // namespace

// Several texts would fit more than one rule, so the order of the rules is part of the result.
// Small differences matter: "the certificate has expired" alone falls through to P901, while a
// leading "TLS" makes it P210. A segment needs a word of failure next to it, so "Segment 12
// failed" is P312 but "skipping segment 4" is P901. Status numbers must stand alone: 503 gives
// P222, 5030 does not.
TEST(PlaybackErrorMapper, FromNativeTableInOrder) {
    const NativeCase cases[] = {
        {"tcp: Connection reset by peer", "P207", true, 100},
        {"error 0xFFFFD8BA while reading", "P207", true, 100},
        {"WSA error 10054", "P207", true, 100},
        {"tcp: Connection to tcp://127.0.0.1:9 failed: Connection refused", "P206", true, 95},
        {"Network is unreachable", "P209", true, 95},
        {"Failed to resolve hostname cdn.example", "P201", true, 100},
        {"Name or service not known", "P201", true, 100},
        {"certificate verify failed", "P211", false, 100},
        {"Certificate hostname mismatch", "P211", false, 100},
        {"the certificate has expired", "P901", true, 10},
        {"TLS certificate has expired", "P210", true, 95},
        {"SSL handshake failed", "P210", true, 95},
        {"HTTP error 403 Forbidden", "P219", false, 90},
        // Row 8 is tested before row 13: an m3u8 address with 404 is P220.
        {"[ffmpeg] http: HTTP error 404 Not Found for https://cdn.example/v/index.m3u8", "P220", false, 90},
        {"HTTP error 429 Too Many Requests", "P221", true, 85},
        {"HTTP error 503 Service Unavailable", "P222", true, 85},
        {"HTTP error 5030", "P901", true, 10},
        {"Connection timed out", "P215", true, 80},
        {"read timeout", "P215", true, 80},
        {"Segment 12 failed", "P312", true, 72},
        {"segment 3 error while reading", "P312", true, 72},
        {"skipping segment 4", "P901", true, 10},
        {"segment list of the hls stream is odd", "P301", true, 65},
        {"Failed to open https://x/y", "P301", true, 65},
        {"demuxer gave up", "P412", false, 60},
        // The digits of an address are neither a status nor a socket error; a playlist address
        // still says what failed.
        {"Failed to open http://127.0.0.1:42911/index.m3u8", "P301", true, 65},
        {"Failed to open https://cdn.example/v/404/429/index.m3u8", "P301", true, 65},
        {"Opening http://cdn.example:5030/v/index.m3u8 went wrong", "P301", true, 65},
        {"SocketException: Connection refused (address = 127.0.0.1, port = 10054)", "P206", true, 95},
        {"SocketException: Broken pipe (address = 127.0.0.1, port = 4290)", "P901", true, 10},
        {"HTTP error 4040", "P901", true, 10},
        {"no decoder for codec hevc", "P404", false, 60},
        {"something else entirely", "P901", true, 10},
        {"", "P901", true, 10},
    };
    for (const NativeCase& c : cases) {
        // Adds the input text to each failure message, since the checks below would otherwise not
        // tell which row failed.
        SCOPED_TRACE(c.text);
        // The generation 7, the host and the stage are arbitrary here; the checks below require
        // them to come back unchanged.
        const PlaybackFailure failure = PlaybackErrorMapper::fromNative(
            QString::fromUtf8(c.text), 7, QStringLiteral("cdn.example"), QStringLiteral("playback"));
        EXPECT_EQ(failure.code, QString::fromLatin1(c.code));
        EXPECT_EQ(failure.retryable, c.retryable);
        EXPECT_EQ(failure.priority, c.priority);
        EXPECT_EQ(failure.stage, u"playback");
        EXPECT_EQ(failure.generation, 7);
        EXPECT_EQ(failure.host, QStringLiteral("cdn.example"));
    }
}

TEST(PlaybackErrorMapper, NativeKeepsTrimmedDetailAndMessages) {
    const PlaybackFailure failure = PlaybackErrorMapper::fromNative(
        QStringLiteral("  HTTP error 404 Not Found \n"), 2, std::nullopt, QStringLiteral("media_open"));
    // The initialiser is positional: code, stage, user message, detail, host, generation,
    // retryable, priority. Reordering the fields of PlaybackFailure would break the expectations
    // in this file. The detail has lost its outer spaces and line break but is otherwise the
    // native text.
    EXPECT_EQ(failure,
              (PlaybackFailure{QStringLiteral("P220"), QStringLiteral("media_open"),
                               QStringLiteral("当前视频暂不可用，请稍后再试"),
                               QStringLiteral("HTTP error 404 Not Found"), std::nullopt, 2, false, 90}));
    const PlaybackFailure empty =
        PlaybackErrorMapper::fromNative({}, 1, std::nullopt, QStringLiteral("playback"));
    EXPECT_EQ(empty.detail, QString());
    // The displayed text is the user message with the code appended in full-width brackets.
    EXPECT_EQ(empty.displayMessage(), QStringLiteral("暂时无法播放，请稍后再试（P901）"));
}

// When no rule matches, an error while opening ends as P007 with priority 40, not as the P901 with
// priority 10 that fromNative uses. Errors that do match get the same codes and priorities as
// native text: a refused connection is P206 with 95 and a time-out P215 with 80.
TEST(PlaybackErrorMapper, OpenExceptionNeverGivesP901) {
    struct Case {
        // Holds the throw statement, not an exception object. The rows throw different types, and
        // storing them as a common base by value would cut off the derived part.
        std::function<void()> raise;
        const char* code;
        int priority;
    };
    const Case cases[] = {
        {[] { throw StateError(QStringLiteral("player disposed")); }, "P007", 40},
        {[] { throw NetworkError(QStringLiteral("SocketException: Connection refused")); }, "P206", 95},
        {[] { throw TimeoutError(QStringLiteral("https://x"), 8000); }, "P215", 80},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            FAIL() << "no exception";
        } catch (const std::exception& error) {
            SCOPED_TRACE(error.what());
            // The error must be caught and passed by reference, so that its concrete type is still
            // there to be examined.
            const PlaybackFailure failure = PlaybackErrorMapper::openException(error, 3, QStringLiteral("h"));
            EXPECT_EQ(failure.code, QString::fromLatin1(c.code));
            EXPECT_EQ(failure.stage, u"media_open");
            EXPECT_EQ(failure.priority, c.priority);
            // The detail is the full what() text, including a prefix added by the type: for
            // StateError that is "Bad state: player disposed".
            EXPECT_EQ(failure.detail, QString::fromUtf8(error.what()));
            EXPECT_EQ(failure.host, QStringLiteral("h"));
            EXPECT_TRUE(failure.retryable);
        }
    }
}

TEST(PlaybackErrorMapper, OpenExceptionReadsTheFailuresOwnKind) {
    // The kind decides, whatever the text says: addresses and hosts are free to hold any digits.
    struct Case {
        // The rows with an address capture it by reference, so it has to be declared before the
        // table and outlive the loop.
        std::function<void()> raise;
        const char* code;
        bool retryable;
    };
    // Contains 429, 4031 and 404 on purpose. The row with status 403 must still give P219, and the
    // one with 502 must give P222, so the code has to come from the status and not from a search
    // through the address.
    const QString address = QStringLiteral("http://cdn429.example:4031/v/404/index.m3u8");
    // In the first row the text holds 10054, which means P207 when found in native text, but the
    // kind "refused" wins and gives P206. The rows with "x" have nothing in the text to match, so
    // their codes can come from the kind alone.
    const Case cases[] = {
        {[] { throw NetworkError(QStringLiteral("port = 10054"), NetworkError::Kind::refused); }, "P206",
         true},
        {[] { throw NetworkError(QStringLiteral("x"), NetworkError::Kind::reset); }, "P207", true},
        {[] { throw NetworkError(QStringLiteral("x"), NetworkError::Kind::hostNotFound); }, "P201", true},
        {[] { throw NetworkError(QStringLiteral("x"), NetworkError::Kind::tlsHandshake); }, "P210", true},
        {[] { throw NetworkError(QStringLiteral("x"), NetworkError::Kind::certificate); }, "P211", false},
        {[&] { throw HttpError(QStringLiteral("playlist HTTP 403"), address, 403); }, "P219", false},
        {[&] { throw HttpError(QStringLiteral("playlist HTTP 404"), address, 404); }, "P220", false},
        {[&] { throw HttpError(QStringLiteral("playlist HTTP 429"), address, 429); }, "P221", true},
        {[&] { throw HttpError(QStringLiteral("playlist HTTP 502"), address, 502); }, "P222", true},
        // Without a status, the message is read and the address is not.
        {[&] { throw HttpError(QStringLiteral("empty playlist"), address); }, "P301", true},
        {[] { throw HttpError(QStringLiteral("too many redirects"), QStringLiteral("http://h:4290/a")); },
         "P007", true},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            FAIL() << "no exception";
        } catch (const std::exception& error) {
            SCOPED_TRACE(error.what());
            const PlaybackFailure failure = PlaybackErrorMapper::openException(error, 3, std::nullopt);
            // Priority is not part of this table; the rows are about the code and whether a retry
            // is offered.
            EXPECT_EQ(failure.code, QString::fromLatin1(c.code));
            EXPECT_EQ(failure.retryable, c.retryable);
            EXPECT_EQ(failure.detail, QString::fromUtf8(error.what()));
        }
    }
}

// Service errors have their own set of codes: a time-out is P106 here but P215 when opening media.
// In these rows the stage is "detail", no host is given and a retry is allowed, even for the
// business error that matches no rule and ends as P110.
TEST(PlaybackErrorMapper, FromApiTable) {
    struct Case {
        std::function<void()> raise;
        const char* code;
        const char* message;
        int priority;
    };
    // Order decides here too. The first text contains words that lead to P107 and P101 in later
    // rows, but its type is checked first. "All APIList nodes are unavailable or empty" also
    // speaks of unavailable nodes, yet must give P101 and not P105.
    const Case cases[] = {
        // A time-out error is P106 whatever its text says.
        {[] { throw TimeoutError(QStringLiteral("HandshakeException apilist"), 1); }, "P106",
         "服务请求超时，请稍后再试", 70},
        {[] { throw NetworkError(QStringLiteral("read Timeout on node")); }, "P106",
         "服务请求超时，请稍后再试", 70},
        {[] { throw NetworkError(QStringLiteral("HandshakeException: Handshake error in client")); }, "P107",
         "服务连接异常，请稍后再试", 90},
        {[] { throw StateError(QStringLiteral("All nodes for source abc are unavailable")); }, "P105",
         "当前服务节点暂不可用，请稍后再试", 75},
        {[] { throw StateError(QStringLiteral("Selected source has no API nodes")); }, "P105",
         "当前服务节点暂不可用，请稍后再试", 75},
        {[] { throw StateError(QStringLiteral("All APIList nodes are unavailable or empty")); }, "P101",
         "服务列表暂不可用，请稍后再试", 75},
        {[] { throw ApiBusinessException(QStringLiteral("视频不存在")); }, "P110",
         "视频信息获取失败，请稍后再试", 30},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            FAIL() << "no exception";
        } catch (const std::exception& error) {
            SCOPED_TRACE(error.what());
            const PlaybackFailure failure = PlaybackErrorMapper::fromApi(error, 9);
            // The user sees the fixed message of the code. What the service said, such as "视频不存在",
            // is kept in the detail only.
            EXPECT_EQ(failure, (PlaybackFailure{QString::fromLatin1(c.code), QStringLiteral("detail"),
                                                QString::fromUtf8(c.message), QString::fromUtf8(error.what()),
                                                std::nullopt, 9, true, c.priority}));
        }
    }
}

// These failures are built from a known situation, so no text is searched. The flag of
// progressError picks the direction: false is loading the resume position (P701), true is saving
// progress (P702). Both have priority 5, below the other failures in this table, and a message
// saying that playback is fine, because the video itself is not affected.
TEST(PlaybackErrorMapper, FixedFailures) {
    const StorageError error(QStringLiteral("disk full"));
    // Each row is a pair: the failure as built, then the expected value with its fields in
    // declaration order.
    const PlaybackFailure cases[][2] = {
        {PlaybackErrorMapper::noEpisode(4),
         {QStringLiteral("P112"), QStringLiteral("detail"), QStringLiteral("当前视频暂无可播放内容"),
          QStringLiteral("detail returned no episodes"), std::nullopt, 4, false, 80}},
        {PlaybackErrorMapper::invalidUrl(4),
         {QStringLiteral("P114"), QStringLiteral("media_url"), QStringLiteral("播放地址无效，请稍后再试"),
          QStringLiteral("invalid media url"), std::nullopt, 4, false, 85}},
        {PlaybackErrorMapper::metadataTimeout(4, QStringLiteral("cdn")),
         {QStringLiteral("P502"), QStringLiteral("metadata"), QStringLiteral("视频加载较慢，请稍后再试"),
          QStringLiteral("metadata did not become ready within 20 seconds"), QStringLiteral("cdn"), 4, true,
          20}},
        {PlaybackErrorMapper::progressError(error, 4, false),
         {QStringLiteral("P701"), QStringLiteral("resume_load"), QStringLiteral("播放正常"),
          QStringLiteral("disk full"), std::nullopt, 4, false, 5}},
        {PlaybackErrorMapper::progressError(error, 4, true),
         {QStringLiteral("P702"), QStringLiteral("progress_save"), QStringLiteral("播放正常"),
          QStringLiteral("disk full"), std::nullopt, 4, false, 5}},
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(actual, expected) << qPrintable(expected.code);
    EXPECT_EQ(PlaybackErrorMapper::noEpisode(0).displayMessage(),
              QStringLiteral("当前视频暂无可播放内容（P112）"));
}
