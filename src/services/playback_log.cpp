/*
 * Builds the playback log lines and hands each one to a single output function. info and failure
 * stamp the line, pass free text through redact and call write, which prefers an installed sink
 * over standard output. The sink and the clock sit in one static object shared by the whole
 * process, so a change through setSink or setClock affects every later line.
 */
#include "services/playback_log.h"

#include "platform/clock.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cstdio>

namespace quenna {

namespace {

struct LogTarget {
    PlaybackLog::Sink sink;
    const Clock* clock = nullptr;
};

// A function-local static is built on first use, so logging works even from the initialisation of
// other static objects.
LogTarget& target() {
    static LogTarget instance;
    return instance;
}

void write(const QString& line) {
    // A sink receives the line without a line break; only standard output gets one.
    if (target().sink) {
        target().sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // Flushed per line, so that output sent to a pipe or file is visible at once and survives a
    // later crash.
    std::fflush(stdout);
}

QString now() {
    const qint64 us = target().clock ? target().clock->nowUs() : Clock().nowUs();
    return PlaybackLog::timestamp(us);
}

} // namespace

void PlaybackLog::setSink(Sink sink) {
    target().sink = std::move(sink);
}

void PlaybackLog::setClock(const Clock* clock) {
    // Only the pointer is kept: the clock must outlive its use here, or be replaced with null
    // first.
    target().clock = clock;
}

QString PlaybackLog::timestamp(qint64 epochUs) {
    // Floor division, so that instants before the epoch still get a sub-millisecond part in 0..999.
    const qint64 ms = epochUs >= 0 ? epochUs / 1000 : -((-epochUs + 999) / 1000);
    // For epochUs = -1, ms is -1 and micros is 999; truncating division would give 0 and -1.
    const qint64 micros = epochUs - ms * 1000;
    QString text =
        QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // Padded to three digits because they directly continue the milliseconds: .234 with 5
    // microseconds must read .234005, not .2345.
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

void PlaybackLog::info(const QString& tag, const QString& text) {
    write(u'[' + now() + QStringLiteral("][PLAY][") + tag + QStringLiteral("] ") + redact(text));
}

void PlaybackLog::failure(const PlaybackFailure& failure, const std::optional<PlaybackFailure>& secondary) {
    QString line = u'[' + now() + QStringLiteral("][PLAY][ERROR][") + failure.code +
                   QStringLiteral("] stage=") + failure.stage;
    // A missing host is written as "-", so the field is present in every line.
    line += QStringLiteral(" host=") + failure.host.value_or(QStringLiteral("-"));
    line += QStringLiteral(" generation=") + QString::number(failure.generation) +
            QStringLiteral(" retryable=") +
            (failure.retryable ? QStringLiteral("true") : QStringLiteral("false"));
    // Of the second failure only the code is logged; its detail is left out.
    if (secondary)
        line += QStringLiteral(" secondary=") + secondary->code;
    line += QStringLiteral(" native=\"") + redact(failure.detail) + u'"';
    write(line);
}

// Each pattern keeps its first group, the part that names the secret, and replaces the value after
// it up to the next delimiter. In "/embed/abc?key=xyz&id=3" both abc and xyz are replaced, while
// id=3 stays readable. Redacting a text twice gives the same result as once.
QString PlaybackLog::redact(const QString& text) {
    static const QRegularExpression embed(QStringLiteral("(/embed/)[^/?#\\s]+"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression token(QStringLiteral("(/_token_)[^/?#\\s]+"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::UseUnicodePropertiesOption);
    // The leading ? or & ties the match to a whole parameter name, so "monkey=" is left alone
    // although it ends in "key=".
    static const QRegularExpression query(
        QStringLiteral("([?&](?:token|key|sig|signature|auth|authorization|cookie|expires?)=)[^&#\\s]+"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString result = text.trimmed();
    const QString replacement = QStringLiteral("\\1<redacted>");
    result.replace(embed, replacement);
    result.replace(token, replacement);
    result.replace(query, replacement);
    return result;
}

} // namespace quenna
