// play URL [--seconds N]: plays an address without any output device and prints each state
// change of the player as a JSON line, for diagnosing streams from scripts.

#include "cli_context.h"
#include "core/errors.h"
#include "platform/mpv_player.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QTimer>

using namespace quenna;

namespace {

constexpr int kDefaultSeconds = 30;
// Compared with elapsed real time, not with the position in the stream.
constexpr qint64 kPositionEveryMs = 1000;

Json event(const char* name) {
    Json line = Json::object();
    line["event"] = name;
    return line;
}

Json event(const char* name, const char* key, Json value) {
    Json line = event(name);
    line[key] = std::move(value);
    return line;
}

struct PlayArgs {
    QString url;
    int seconds = kDefaultSeconds;
};

PlayArgs parsePlayArgs(const QStringList& args) {
    PlayArgs parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // The value is consumed here by the extra ++i. A trailing "--seconds" without a value
        // fails this test, and the dashes keep it out of the URL branch, so it ends as a bad
        // argument. A second address does too, since url is already set.
        if (args[i] == u"--seconds" && i + 1 < args.size()) {
            bool ok = false;
            parsed.seconds = args[++i].toInt(&ok);
            if (!ok || parsed.seconds <= 0)
                throw UsageError("--seconds needs a positive whole number");
        } else if (parsed.url.isEmpty() && !args[i].startsWith(u"--")) {
            parsed.url = args[i];
        } else {
            throw UsageError("bad arguments");
        }
    }
    if (parsed.url.isEmpty())
        throw UsageError("missing URL");
    return parsed;
}

// Ends the wait of the command: at the time limit, or at once when playback completes.
class PlayEnd : public QObject {
    Q_OBJECT
public:
    PlayEnd() {
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &PlayEnd::reached);
    }
    void startLimit(int ms) { m_limit.start(ms); }
    // Queued, so reached is emitted from the event loop after the caller has returned. The waiting
    // command then resumes outside the player's own signal and can dispose of the player there.
    void now() { QMetaObject::invokeMethod(this, &PlayEnd::reached, Qt::QueuedConnection); }

Q_SIGNALS:
    void reached();

private:
    QTimer m_limit;
};

Error noDuration(int seconds) {
    return Error(QStringLiteral("no duration within %1 seconds").arg(seconds));
}

QCoro::Task<void> play(CliContext&, const QStringList& args) {
    const PlayArgs parsed = parsePlayArgs(args);
    MpvPlayer player(MpvPlayer::Output::Headless);
    bool reachedDuration = false;
    // The context object of the connections below. Being declared after the player, it is
    // destroyed first, which cuts the connections before the player goes, also when an exception
    // leaves the function.
    PlayEnd end;
    QElapsedTimer sincePosition;

    QObject::connect(&player, &MpvPlayer::durationChanged, &end, [&](qint64 ms) {
        // Latches: after durations of 0, 5000 and 0 it is still true. It alone decides at the end
        // whether the command succeeded.
        reachedDuration = reachedDuration || ms > 0;
        CliContext::print(event("duration", "ms", ms));
    });
    QObject::connect(&player, &MpvPlayer::playingChanged, &end,
                     [](bool value) { CliContext::print(event("playing", "value", value)); });
    QObject::connect(&player, &MpvPlayer::bufferingChanged, &end,
                     [](bool value) { CliContext::print(event("buffering", "value", value)); });
    QObject::connect(&player, &MpvPlayer::positionChanged, &end, [&](qint64 ms) {
        // The timer is invalid until its first start, so the first position prints at once. With
        // updates at 0, 400, 900 and 1100 ms of real time, only those at 0 and 1100 are printed.
        if (sincePosition.isValid() && sincePosition.elapsed() < kPositionEveryMs)
            return;
        sincePosition.start();
        CliContext::print(event("position", "ms", ms));
    });
    QObject::connect(&player, &MpvPlayer::errorText, &end,
                     [](const QString& text) { CliContext::print(event("error", "text", toStd(text))); });
    QObject::connect(&player, &MpvPlayer::completedChanged, &end, [&](bool completed) {
        if (!completed)
            return;
        CliContext::print(event("completed"));
        end.now();
    });

    end.startLimit(parsed.seconds * 1000);
    co_await player.open(parsed.url);
    // A very short stream may complete while open is still awaited, and its signal may then have
    // been delivered already. The wait is skipped in that case, as nothing would be left to end it
    // but the time limit.
    if (!player.completed())
        co_await qCoro(&end, &PlayEnd::reached);
    player.dispose();
    // Success means that a positive duration was reported, not that playback completed: a long
    // film cut off by the limit still counts. The player is disposed of before the throw, so both
    // outcomes release it the same way.
    if (!reachedDuration)
        throw noDuration(parsed.seconds);
}

} // namespace

void addPlayerCommands(CliCommandTable& table) {
    table[QStringLiteral("play")] = {QStringLiteral("play URL [--seconds N]"), play};
}

#include "player_commands.moc"
