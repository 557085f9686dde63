// The subcommands of snipwell-cli. Each lives in its own file and adds
// itself with one line:
//
//   static const cli::Registration registration{"cut", "cut SOURCE ...", &RunCut};
//
// main() looks the first argument up here. A command returns the process
// exit code: 0 success, 1 the work failed, 2 usage or set-up error.
#pragma once

#include <QStringList>

#include <vector>

namespace cli {

enum ExitCode { ExitSuccess = 0, ExitFailed = 1, ExitUsage = 2 };

struct Command {
    const char* Name;
    const char* Usage;   // one line, without the program name
    int (*Run)(const QStringList& arguments);  // arguments after the command name
};

// Every registered command, in registration order.
std::vector<Command>& Commands();

struct Registration {
    Registration(const char* name, const char* usage, int (*run)(const QStringList&))
    {
        Commands().push_back(Command{name, usage, run});
    }
};

// Writes a line to stderr.
void PrintError(const QString& text);
// Prints "usage: snipwell-cli <usage>" for one command to stderr.
void PrintUsage(const Command& command);

} // namespace cli
