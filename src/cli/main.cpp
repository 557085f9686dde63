// snipwell-cli: the media engine without a window. The subcommands are
// registered by their own files (Commands.h).
#include "cli/Commands.h"

#include <QCoreApplication>

#include <cstdio>

namespace cli {

std::vector<Command>& Commands()
{
    static std::vector<Command> commands;
    return commands;
}

void PrintError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void PrintUsage(const Command& command)
{
    PrintError(QStringLiteral("usage: snipwell-cli %1").arg(QString::fromUtf8(command.Usage)));
}

} // namespace cli

namespace {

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
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        printAllUsages();
        return args.isEmpty() ? cli::ExitUsage : cli::ExitSuccess;
    }
    const QString name = args.takeFirst();
    for (const cli::Command& c : cli::Commands())
        if (name == QLatin1String(c.Name))
            return c.Run(args);
    cli::PrintError(QStringLiteral("snipwell-cli: unknown command \"%1\"").arg(name));
    printAllUsages();
    return cli::ExitUsage;
}
