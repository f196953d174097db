// Catalog, version and runtime-configuration commands. Each starts like the home screen does:
// the endpoint manager is initialized on the profile first.

#include "cli_context.h"
#include "platform/package_info.h"
#include "services/download_link_service.h"
#include "services/library_records.h"
#include "services/version_service.h"

using namespace quenna;

namespace {

// Videos print in the library's stored form: id, source, pid, name, image, type, class, year, duration.
Json videoJson(const VideoSummary& video) {
    return videoToJson(video);
}

// Prints null for a missing value, so that scripts can tell it from an empty string.
Json optionalText(const std::optional<QString>& text) {
    return text ? toJson(*text) : Json(nullptr);
}

// The counters come first as an object of their own, so even a page without videos prints
// something.
void printPage(const VideoPage& page) {
    CliContext::print(Json{{"page", page.page}, {"pageCount", page.pageCount}, {"total", page.total}});
    for (const VideoSummary& video : page.list)
        CliContext::print(videoJson(video));
}

// Pages count from 1. Text such as "abc", "0" or "-2" ends in a usage error before any request is
// made with it.
int pageNumber(const QString& text) {
    bool ok = false;
    const int page = text.toInt(&ok);
    if (!ok || page < 1)
        throw UsageError("page must be a positive number");
    return page;
}

// Reads "--name value" options after the positional arguments.
QMap<QString, QString> options(const QStringList& args, qsizetype from, const QStringList& allowed) {
    QMap<QString, QString> result;
    // Walks in pairs of name and value. For list 2 --type T --year Y, from is 1: the names sit at
    // 1 and 3, their values at 2 and 4. A repeated option keeps its last value.
    for (qsizetype i = from; i < args.size(); i += 2) {
        const QString name = args[i].mid(2);
        // The last test catches a name at the very end with no value after it, which would
        // otherwise be read past the list.
        if (!args[i].startsWith(u"--") || !allowed.contains(name) || i + 1 >= args.size())
            throw UsageError("bad option");
        result.insert(name, args[i + 1]);
    }
    return result;
}

using Handler = QCoro::Task<void> (*)(CliContext&, const QStringList&);

// Wraps a handler so that it runs after the endpoint manager's start-up, as the home screen does.
CliCommand started(Handler handler) {
    // The handler pointer lives in the lambda object and is read after the first suspension, so
    // the stored command must outlive the running task. The same goes for context and args, which
    // are held by reference.
    return [handler](CliContext& context, const QStringList& args) -> QCoro::Task<void> {
        // If this throws, the handler does not run and the error goes to the caller. Handlers
        // check their arguments after this step, so a usage error also appears only once start-up
        // is done.
        co_await context.endpoints().initialize();
        co_await handler(context, args);
    };
}

QCoro::Task<void> indexCommand(CliContext& context, const QStringList& args) {
    if (!args.isEmpty())
        throw UsageError("no arguments");
    // Printing begins after the whole list has arrived, so a failed request prints no videos.
    for (const VideoSummary& video : co_await context.api().index())
        CliContext::print(videoJson(video));
}

QCoro::Task<void> categoriesCommand(CliContext& context, const QStringList& args) {
    if (!args.isEmpty())
        throw UsageError("no arguments");
    for (const VideoCategory& category : co_await context.api().categories())
        CliContext::print(Json{{"name", toStd(category.name)}});
}

QCoro::Task<void> listCommand(CliContext& context, const QStringList& args) {
    if (args.isEmpty())
        throw UsageError("page required");
    const int page = pageNumber(args[0]);
    // Options start at index 1, behind the page. A filter that was not given is passed on as an
    // empty string.
    const auto filters = options(
        args, 1,
        {QStringLiteral("type"), QStringLiteral("area"), QStringLiteral("class"), QStringLiteral("year")});
    // The order is area, type, class, year, unlike the usage text. All four are strings, so the
    // compiler would not notice a swap.
    printPage(co_await context.api().listPage(
        page, filters.value(QStringLiteral("area")), filters.value(QStringLiteral("type")),
        filters.value(QStringLiteral("class")), filters.value(QStringLiteral("year"))));
}

QCoro::Task<void> searchCommand(CliContext& context, const QStringList& args) {
    if (args.isEmpty() || args.size() > 2)
        throw UsageError("keyword required");
    // The keyword is a single argument, so one with spaces must be quoted in the shell. Without a
    // page number the first page is fetched.
    printPage(co_await context.api().searchPage(args[0], args.size() == 2 ? pageNumber(args[1]) : 1));
}

QCoro::Task<void> detailCommand(CliContext& context, const QStringList& args) {
    if (args.size() != 1)
        throw UsageError("id required");
    const VideoDetail detail = co_await context.api().detail(args[0]);
    // Starting from an explicit array makes a video without episodes print [], where a default
    // Json value would print null. The same holds for like below.
    Json episodes = Json::array();
    for (const Episode& episode : detail.episodes)
        episodes.push_back(Json{{"name", toStd(episode.name)}, {"url", toStd(episode.url)}});
    Json like = Json::array();
    for (const VideoSummary& video : detail.like)
        like.push_back(videoJson(video));
    CliContext::print(Json{{"summary", videoJson(detail.summary)},
                           {"area", toStd(detail.area)},
                           {"content", toStd(detail.content)},
                           {"episodes", episodes},
                           {"like", like}});
}

QCoro::Task<void> configCommand(CliContext& context, const QStringList& args) {
    if (!args.isEmpty())
        throw UsageError("no arguments");
    CliContext::print(co_await context.api().config());
}

QCoro::Task<void> versionCheckCommand(CliContext& context, const QStringList& args) {
    if (!args.isEmpty())
        throw UsageError("no arguments");
    // Kept as a local of the coroutine, so it stays alive while check() is suspended.
    VersionService versions(context.api(), context.preferences(), PackageInfo::version(),
                            PackageInfo::buildNumber());
    const VersionCheckResult result = co_await versions.check();
    // The update key is printed in either case, with null when there is no update, so scripts can
    // test its value without first checking that it exists.
    Json update(nullptr);
    if (result.update)
        update = Json{{"currentVersion", toStd(result.update->currentVersion)},
                      {"latestVersion", toStd(result.update->latestVersion)},
                      {"downloadUrl", toStd(result.update->downloadUrl)},
                      {"message", toStd(result.update->message)},
                      {"force", result.update->force}};
    CliContext::print(Json{{"update", update},
                           {"acceptedServerVersion", optionalText(result.acceptedServerVersion)},
                           {"serverVersion", optionalText(result.serverVersion)},
                           {"serverChanged", result.serverChanged},
                           {"support", toStd(result.support)}});
}

QCoro::Task<void> reportCommand(CliContext& context, const QStringList& args) {
    // There are no positional arguments, so options start at index 0. None is required: those left
    // out are sent as empty strings.
    const auto fields = options(
        args, 0,
        {QStringLiteral("play"), QStringLiteral("content"), QStringLiteral("title"), QStringLiteral("url")});
    // Content comes before play here, the reverse of the usage text, and both are strings.
    const QString message = co_await context.api().reportPlayback(
        fields.value(QStringLiteral("content")), fields.value(QStringLiteral("play")),
        fields.value(QStringLiteral("title")), fields.value(QStringLiteral("url")));
    CliContext::print(Json{{"message", toStd(message)}});
}

} // namespace

// The key is the word that selects the command; the first member of each entry is its usage text
// and the second is what runs.
void addCatalogCommands(CliCommandTable& table) {
    table[QStringLiteral("index")] = {QStringLiteral("index"), started(indexCommand)};
    table[QStringLiteral("categories")] = {QStringLiteral("categories"), started(categoriesCommand)};
    table[QStringLiteral("list")] = {QStringLiteral("list PAGE [--type T] [--area A] [--class C] [--year Y]"),
                                     started(listCommand)};
    table[QStringLiteral("search")] = {QStringLiteral("search KEYWORD [PAGE]"), started(searchCommand)};
    table[QStringLiteral("detail")] = {QStringLiteral("detail ID"), started(detailCommand)};
    table[QStringLiteral("config")] = {QStringLiteral("config"), started(configCommand)};
    table[QStringLiteral("version-check")] = {QStringLiteral("version-check"), started(versionCheckCommand)};
    table[QStringLiteral("report")] = {QStringLiteral("report --play P --content C --title T --url U"),
                                       started(reportCommand)};
    // Not wrapped in started(): the pages are resolved from the option alone, so this command runs
    // without initializing the endpoint manager.
    table[QStringLiteral("download-pages")] = {
        QStringLiteral("download-pages [--support URL]"),
        [](CliContext&, const QStringList& args) -> QCoro::Task<void> {
            const auto support = options(args, 0, {QStringLiteral("support")});
            Json pages = Json::array();
            for (const QString& page : DownloadLinkService::resolve(support.value(QStringLiteral("support"))))
                pages.push_back(toStd(page));
            CliContext::print(Json{{"pages", pages}});
            // With no co_await in the body, this statement is what makes the lambda a coroutine;
            // without it, the lambda would have to return a task object itself.
            co_return;
        }};
}
