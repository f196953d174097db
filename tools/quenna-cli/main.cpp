// quenna-cli: a headless front end to the client's services for scripts, diagnosis and tests.
// Output: one compact JSON object per line; a failure exits with 1 and its text as the last line
// of standard error.

#include "cli_context.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QTimer>
#include <clocale>
#include <cstdio>

namespace {

// Goes to standard error, so that standard output carries nothing but JSON lines.
void printUsage(const CliCommandTable& table) {
    std::fprintf(stderr,
                 "usage: quenna-cli [--profile DIR] [--api-lists URL,...] COMMAND [ARGS]\ncommands:\n");
    for (const auto& [name, info] : table)
        std::fprintf(stderr, "  %s\n", qPrintable(info.usage));
}

// args is taken by value so that the coroutine frame owns it across suspensions. The context and
// the command are references to objects in main, which stay alive until the event loop has ended.
QCoro::Task<int> runCommand(CliContext& context, const CliCommandInfo& command, QStringList args) {
    int status = 0;
    try {
        co_await command.run(context, args);
    } catch (const UsageError&) {
        // UsageError is itself a std::exception, so its handler must stand before the general one.
        // Only the usage line is printed, not the exception's own text.
        std::fprintf(stderr, "usage: quenna-cli %s\n", qPrintable(command.usage));
        status = 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    // A rescan the command started in the background stores its table before the process ends.
    try {
        // Runs after a failed command as well, since that may have left a rescan or unsaved writes
        // behind. A failure here sets the status to 1, even over a 2 from wrong usage.
        co_await context.settle();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    co_return status;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenna"));
    // Must follow the application object, which adopts the user's locale on Unix. libmpv requires
    // the C numeric locale, where the decimal separator is a point.
    std::setlocale(LC_NUMERIC, "C");

    CliCommandTable table;
    addPrefsCommands(table);
    addEndpointCommands(table);
    addCatalogCommands(table);
    addPlaybackCommands(table);
    addPlayerCommands(table);
    addLibraryCommands(table);
    addAdCommands(table);

    QStringList args = QCoreApplication::arguments().mid(1);
    std::optional<QString> profile;
    std::optional<QStringList> apiLists;
    // Global options are read only ahead of the command. In "--profile DIR list 2 --year 2020" the
    // loop stops at "list", leaving "--year" to the command. An option without its value falls
    // through to the usage text.
    while (!args.isEmpty() && args.first().startsWith(u"--")) {
        const QString option = args.takeFirst();
        if (option == u"--profile" && !args.isEmpty())
            profile = args.takeFirst();
        else if (option == u"--api-lists" && !args.isEmpty())
            apiLists = args.takeFirst().split(u',', Qt::SkipEmptyParts);
        else {
            printUsage(table);
            return 2;
        }
    }
    if (args.isEmpty() || table.find(args.first()) == table.end()) {
        printUsage(table);
        return 2;
    }
    const CliCommandInfo& command = table.at(args.takeFirst());

    CliContext context(profile ? quenna::Paths(*profile) : quenna::Paths());
    context.apiListsOverride = apiLists;
    int status = 1;
    // Starting from a timer puts the command inside the running event loop. A command that
    // finishes without suspending would otherwise call exit before exec, where it has no effect,
    // and the process would never end.
    QTimer::singleShot(0, [&] {
        QCoro::connect(runCommand(context, command, args), &application, [&](int result) {
            status = result;
            QCoreApplication::exit(result);
        });
    });
    application.exec();
    return status;
}
