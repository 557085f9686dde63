/*
 * Holds the shared command list and prints error and usage lines to standard error.
 */
#include "cli/Commands.h"

#include <cstdio>

namespace cli {

std::vector<Command>& Commands()
{
    // A function-local static is built on its first call, so other files' static initializers can
    // reach it whatever their order.
    static std::vector<Command> commands;
    return commands;
}

void PrintError(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    // The flush makes each message appear at once.
    std::fflush(stderr);
}

void PrintUsage(const Command& command)
{
    PrintError(QStringLiteral("usage: snipwell-cli %1").arg(QString::fromUtf8(command.Usage)));
}

} // namespace cli
