// prepare URL [--print]: runs the HLS preparation of an episode address (its log lines first).
// map-error TEXT [--stage S]: classifies a playback engine error text as a playback failure.

#include "cli_context.h"
#include "services/hls_prepare_service.h"
#include "services/playback_error_mapper.h"

#include <QFile>
#include <QUrl>

using namespace quenna;

namespace {

Json optionalText(const std::optional<QString>& text) {
    return text ? Json(toStd(*text)) : Json(nullptr);
}

QCoro::Task<void> prepareCommand(CliContext& context, const QStringList& args) {
    QStringList rest = args;
    // The flag may stand before or after the address and is removed first, so that exactly one
    // word must remain. Another word with leading dashes is taken for an unknown option and
    // refused.
    const bool print = rest.removeAll(QStringLiteral("--print")) > 0;
    if (rest.size() != 1 || rest.first().startsWith(u"--"))
        throw UsageError("bad arguments");
    // The written playlist stays in the profile's temporary directory, so that a script can play it.
    HlsPrepareService service(context.paths(), context.clock(), context.http());
    const HlsPreparedMedia media = co_await service.prepare(rest.first());
    Json line = Json::object();
    line["url"] = toStd(media.url);
    line["isLocal"] = media.isLocal;
    // Null when the preparation reports no probe status, so the key is there either way.
    line["probeStatus"] = media.probeStatus ? Json(*media.probeStatus) : Json(nullptr);
    if (print) {
        // The "playlist" key appears only with --print. It is null when the result is not local or
        // the written file cannot be opened; neither case fails the command.
        std::optional<QString> playlist;
        if (media.isLocal) {
            // The URL is converted to a path first, because QFile does not open file URLs.
            QFile file(QUrl(media.url).toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                playlist = QString::fromUtf8(file.readAll());
        }
        line["playlist"] = optionalText(playlist);
    }
    CliContext::print(line);
}

QCoro::Task<void> mapErrorCommand(CliContext&, const QStringList& args) {
    // A copy, because the option pair is cut out before the remaining words are counted.
    QStringList rest = args;
    QString stage = QStringLiteral("playback");
    const qsizetype option = rest.indexOf(QStringLiteral("--stage"));
    // For "map-error --stage S TEXT" the index is 0: S is read from position 1, then both words
    // are removed and TEXT is left. Only the first --stage is handled, so a second one leaves too
    // many words and is refused below.
    if (option >= 0) {
        if (option + 1 >= rest.size())
            throw UsageError("--stage needs a value");
        stage = rest.at(option + 1);
        rest.remove(option, 2);
    }
    if (rest.size() != 1)
        throw UsageError("bad arguments");
    // The stage is passed on as typed; without the option it is "playback".
    const PlaybackFailure failure = PlaybackErrorMapper::fromNative(rest.first(), 0, std::nullopt, stage);
    Json line = Json::object();
    line["code"] = toStd(failure.code);
    line["stage"] = toStd(failure.stage);
    line["message"] = toStd(failure.message);
    line["detail"] = toStd(failure.detail);
    line["retryable"] = failure.retryable;
    line["priority"] = failure.priority;
    line["displayMessage"] = toStd(failure.displayMessage());
    CliContext::print(line);
    co_return;
}

} // namespace

void addPlaybackCommands(CliCommandTable& table) {
    // Both handlers are registered as they are. Neither asks the context for its endpoint manager,
    // so no source scan precedes them.
    table[QStringLiteral("prepare")] = {QStringLiteral("prepare URL [--print]"), prepareCommand};
    table[QStringLiteral("map-error")] = {QStringLiteral("map-error TEXT [--stage S]"), mapErrorCommand};
}
