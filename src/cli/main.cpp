// snipwell-cli: the media engine without a window. The subcommands are
// registered by their own files (Commands.h).
#include "cli/Commands.h"

#include <QCoreApplication>

namespace {

// Every usage line goes to stderr, one per registered command, in the order Commands() gives them.
void printAllUsages()
{
    cli::PrintError(QStringLiteral("usage: snipwell-cli COMMAND ARGUMENTS..."));
    for (const cli::Command& c : cli::Commands())
        cli::PrintError(QStringLiteral("  snipwell-cli %1").arg(QString::fromUtf8(c.Usage)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program's own path so that the first element is the command name.
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printAllUsages();
        // Asking for help succeeds; running with no arguments at all is a usage error.
        return args.isEmpty() ? cli::ExitUsage : cli::ExitSuccess;
    }
    // The remaining arguments, without the command name, go to the command's Run.
    const QString name = args.takeFirst();
    for (const cli::Command& c : cli::Commands())
        if (name == QLatin1String(c.Name))
            return c.Run(args);
    // An unknown name gets its own message and then the full usage list.
    cli::PrintError(QStringLiteral("snipwell-cli: unknown command \"%1\"").arg(name));
    printAllUsages();
    return cli::ExitUsage;
}
