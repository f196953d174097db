// favorites, history, favorite-toggle, history-save, clear-cache: the local library of a profile and
// cache cleaning, for scripts and integration tests.

#include "cli_context.h"
#include "core/errors.h"
#include "platform/image_cache.h"
#include "platform/url_opener.h"
#include "services/ad_service.h"
#include "services/cache_maintenance_service.h"
#include "services/index_page_cache.h"
#include "services/library_records.h"
#include "services/local_library_service.h"

#include <chrono>

using namespace quenna;

namespace {

void expectArgs(const QStringList& args, qsizetype count) {
    // The command's own name is not among the arguments: for "favorites SOURCE" the count is 1 and
    // args[0] is the source.
    if (args.size() != count)
        throw UsageError("bad arguments");
}

// A video object as the library stores it.
VideoSummary videoArgument(const QString& text) {
    const auto json = parseJson(text);
    // The test for a failed parse comes first because the second half dereferences the result.
    // Text that is valid JSON but no object, such as [1] or 5, is refused here too, so
    // videoFromJson is only handed objects.
    if (!json || !json->is_object())
        throw FormatError(QStringLiteral("Not a JSON video object: %1").arg(text));
    return videoFromJson(*json);
}

qint64 integerArgument(const QString& text) {
    // toLongLong returns 0 on failure, so only this flag tells a real "0" from text such as "abc",
    // "12.5" or a number too large for 64 bits. Negative numbers are accepted.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw FormatError(QStringLiteral("Not an integer: %1").arg(text));
    return value;
}

// The stored form of an entry; the time of the last change is not kept in the record.
Json favoriteLine(const LocalFavoriteEntry& entry) {
    return Json{{"video", videoToJson(entry.video)}};
}

Json historyLine(const LocalHistoryEntry& entry) {
    Json line = Json::object();
    line["video"] = videoToJson(entry.video);
    line["episode"] = entry.episode;
    line["position_ms"] = entry.positionMs;
    line["duration_ms"] = entry.durationMs;
    return line;
}

} // namespace

// The handlers are coroutines that take the context and the arguments by reference, so a caller
// must keep both alive until the returned task has finished.
void addLibraryCommands(CliCommandTable& table) {
    table[QStringLiteral("favorites")] = {
        QStringLiteral("favorites SOURCE   (one line per favorite, newest first)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            // Checked before the store is touched, so a call with the wrong number of arguments
            // does not open it.
            expectArgs(args, 1);
            LocalLibraryService library(context.preferences(), context.clock());
            for (const LocalFavoriteEntry& entry : library.favorites(args[0]))
                CliContext::print(favoriteLine(entry));
            // Nothing is awaited here; this statement is what makes the lambda a coroutine, and
            // without it the function would end without returning its task.
            co_return;
        }};
    table[QStringLiteral("history")] = {
        QStringLiteral("history SOURCE   (one line per history entry, newest first)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            expectArgs(args, 1);
            LocalLibraryService library(context.preferences(), context.clock());
            for (const LocalHistoryEntry& entry : library.history(args[0]))
                CliContext::print(historyLine(entry));
            co_return;
        }};
    table[QStringLiteral("favorite-toggle")] = {
        QStringLiteral("favorite-toggle VIDEO_JSON   ({\"favorite\":bool}, the new state)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            expectArgs(args, 1);
            LocalLibraryService library(context.preferences(), context.clock());
            // The argument is parsed before the toggle starts, so a malformed video throws and
            // changes no favorite.
            const bool favorite = co_await library.toggleFavorite(videoArgument(args[0]));
            CliContext::print(Json{{"favorite", favorite}});
        }};
    table[QStringLiteral("history-save")] = {
        QStringLiteral("history-save VIDEO_JSON EPISODE POSITION_MS DURATION_MS   ({\"saved\":bool})"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            expectArgs(args, 4);
            // All four arguments are converted before the library is used: a bad DURATION_MS
            // throws before anything is saved.
            const VideoSummary video = videoArgument(args[0]);
            const qint64 episode = integerArgument(args[1]);
            const std::chrono::milliseconds position(integerArgument(args[2]));
            const std::chrono::milliseconds duration(integerArgument(args[3]));
            LocalLibraryService library(context.preferences(), context.clock());
            co_await library.saveHistory(video, episode, position, duration);
            // Saved when the title now leads its history with this very position.
            const QList<LocalHistoryEntry> history = library.history(video.source);
            // The empty check must stay first, since first() needs an entry. Saving episode 2 at
            // 90000 gives true if the leading entry is the same video with 2 and 90000, and false
            // if it still holds 60000. The duration is not compared, and false is printed as a
            // result, not raised as an error.
            const bool saved =
                !history.isEmpty() && videoIdentity(history.first().video) == videoIdentity(video) &&
                history.first().positionMs == position.count() && history.first().episode == episode;
            CliContext::print(Json{{"saved", saved}});
        }};
    table[QStringLiteral("clear-cache")] = {
        QStringLiteral("clear-cache   (images, ad files and index pages; preferences stay)"),
        [](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
            expectArgs(args, 0);
            ImageCache images(context.http(), context.paths());
            IndexPageCache indexPages(context.paths());
            // Declared after the two caches it is built from, so it is destroyed before them.
            CacheMaintenanceService maintenance(images, indexPages);
            co_await maintenance.clearNonCoreCaches(context.api().ads());
            // Reached only when the cleaning did not throw; a failure leaves no output line.
            CliContext::print(Json{{"cleared", true}});
        }};
}
