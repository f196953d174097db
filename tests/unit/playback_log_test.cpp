/*
 * Checks the text of playback log records: the time stamp, the layout of info and failure lines,
 * and the removal of secrets from addresses. The log keeps its sink and clock as global state, so
 * the fixture installs its own before each test and takes them out afterwards. A record passes
 * through redaction and then goes to the sink, or to standard output when there is none. That last
 * path is observed from outside, by running this test program again as a child process.
 */
#include "platform/clock.h"
#include "services/playback_error_mapper.h"
#include "services/playback_log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace quenna;

namespace {

// Captures the log lines of one test and pins its clock.
class PlaybackLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink holds a pointer to this fixture, and the log is given the address of the clock
        // member, not a copy. Later calls to setNowUs therefore show up in the stamps.
        PlaybackLog::setSink([this](const QString& line) { lines.append(line); });
        PlaybackLog::setClock(&clock);
    }
    void TearDown() override {
        // Both must be undone here. The fixture is destroyed after each test, and a log call in a
        // later test would otherwise write through dangling pointers.
        PlaybackLog::setSink({});
        PlaybackLog::setClock(nullptr);
    }

    // The local time of an instant, as the log writes it up to the seconds.
    static QString localSeconds(qint64 us) {
        // Dividing by 1000 turns microseconds into milliseconds. Local time is computed the same
        // way as expected of the log, so the tests hold in any time zone.
        return QDateTime::fromMSecsSinceEpoch(us / 1000, Qt::LocalTime)
            .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }

    Clock clock;
    QStringList lines;
};

} // namespace

// Milliseconds are written with three digits even when zero. Three more digits follow only if
// something is left below a millisecond: 123000 µs gives .123, 123456 µs gives .123456 and 1 µs
// gives .000001.
TEST_F(PlaybackLogTest, TimestampHasMicrosecondsOnlyWhenNotZero) {
    const qint64 base = 1714594507000000; // a whole second
    const struct {
        qint64 us;
        const char* fraction;
    } cases[] = {{base + 123000, ".123"}, {base + 123456, ".123456"}, {base, ".000"}, {base + 1, ".000001"}};
    for (const auto& c : cases)
        EXPECT_EQ(PlaybackLog::timestamp(c.us), localSeconds(base) + QString::fromLatin1(c.fraction));
}

TEST_F(PlaybackLogTest, InfoLineIsRedacted) {
    clock.setNowUs(1714594507123456);
    // The outer spaces disappear, and both the path segment after "embed" and the token value are
    // replaced. The rest of the address stays readable.
    PlaybackLog::info(QStringLiteral("HLS_PREPARE"),
                      QStringLiteral(" open https://h/v/embed/abc123/index.m3u8?token=x "));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(
        lines[0],
        u'[' + localSeconds(1714594507123456) +
            QStringLiteral(
                ".123456][PLAY][HLS_PREPARE] open https://h/v/embed/<redacted>/index.m3u8?token=<redacted>"));
}

TEST_F(PlaybackLogTest, FailureLines) {
    clock.setNowUs(1714594507123000);
    const QString stamp = u'[' + localSeconds(1714594507123000) + QStringLiteral(".123]");
    // The native text carries a path secret and a signature, to show that the quoted part of a
    // failure line is redacted as well.
    const PlaybackFailure withHost = PlaybackErrorMapper::fromNative(
        QStringLiteral("HTTP error 404 for https://cdn.example/embed/SECRET/a.m3u8?sig=abc&x=1"), 3,
        QStringLiteral("cdn.example"), QStringLiteral("media_open"));
    const PlaybackFailure empty =
        PlaybackErrorMapper::fromNative({}, 4, std::nullopt, QStringLiteral("playback"));
    // Of the second failure only its code is logged, as secondary=P502. With one argument that
    // field is left out entirely, and a missing host is written as a dash.
    PlaybackLog::failure(withHost, PlaybackErrorMapper::metadataTimeout(3, std::nullopt));
    PlaybackLog::failure(empty);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              stamp + QStringLiteral("[PLAY][ERROR][P220] stage=media_open host=cdn.example generation=3 "
                                     "retryable=false secondary=P502 native=\"HTTP error 404 for "
                                     "https://cdn.example/embed/<redacted>/a.m3u8?sig=<redacted>&x=1\""));
    EXPECT_EQ(lines[1],
              stamp + QStringLiteral("[PLAY][ERROR][P901] stage=playback host=- generation=4 retryable=true "
                                     "native=\"\""));
}

TEST_F(PlaybackLogTest, RedactionTable) {
    // Parameter names match as whole words and in either case: KEY=1 is hidden, but keys=8 stays.
    // A hidden value ends at the next &, # or space, so the text after it survives, as "#f" and "
    // b" show. In a path, the part after "embed/" or "_token_" is hidden up to the next slash.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://h/x/EMBED/tok123/index.m3u8?token=abc&q=1&Expires=99#f",
         "https://h/x/EMBED/<redacted>/index.m3u8?token=<redacted>&q=1&Expires=<redacted>#f"},
        {"https://h/_token_abc/seg.ts", "https://h/_token_<redacted>/seg.ts"},
        {"https://h/a?KEY=1&sig=2&signature=3&auth=4&authorization=5&cookie=6&expire=7&keys=8",
         "https://h/"
         "a?KEY=<redacted>&sig=<redacted>&signature=<redacted>&auth=<redacted>&authorization=<redacted>"
         "&cookie=<redacted>&expire=<redacted>&keys=8"},
        {"reason=x ?token=a b", "reason=x ?token=<redacted> b"},
        {"  nothing secret  ", "nothing secret"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaybackLog::redact(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PlaybackLogOutput, WritesToStandardOutput) {
    // Without a sink the line goes to standard output, one line per record.
    if (qEnvironmentVariableIsSet("QUENNA_LOG_CHILD")) {
        // This branch runs in the child process only, where no fixture has installed a sink.
        PlaybackLog::info(QStringLiteral("OPEN"), QStringLiteral("hello"));
        std::_Exit(0); // the line is flushed; skip the teardown of the parent test run
    }
    QProcess child;
    // Starts from the inherited environment, because setProcessEnvironment replaces it as a whole.
    // The added variable sends the child into the branch above; without it the child would start a
    // child of its own, and so on.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUENNA_LOG_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The filter repeats the name of this test and must follow it when it is renamed, or the child
    // would not write the line.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PlaybackLogOutput.WritesToStandardOutput")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // Searches instead of comparing the whole output, since the test framework prints its own
    // lines to the same stream. The line break in the pattern proves that the record ends there.
    const qsizetype at = out.indexOf(QStringLiteral("][PLAY][OPEN] hello\n"));
    ASSERT_GE(at, 0) << qPrintable(out);
    EXPECT_EQ(out.count(QStringLiteral("[PLAY][OPEN]")), 1);
}
