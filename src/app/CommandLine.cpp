/*
 * Turns the argument list into one CommandLine. Arguments are read left to right as options until
 * "--", then as files. Help and version stop the scan at once. Afterwards the --cut or --join
 * flag, or else the number of files, picks the action. Every failure goes through failure(), so an
 * Error result carries only its message.
 */
#include "app/CommandLine.h"

#include <QCoreApplication>

namespace app {

namespace {

// Files stay empty in an Error result, so callers need only read error.
CommandLine failure(const QString& text)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = text;
    return line;
}

} // namespace

CommandLine ParseCommandLine(const QStringList& args)
{
    CommandLine line;
    // Once "--" sets filesOnly, every later argument is a file, even "--help" or "-x".
    bool cut = false, join = false, filesOnly = false;
    for (const QString& arg : args) {
        if (!filesOnly && arg == QStringLiteral("--")) {
            filesOnly = true;
        } else if (!filesOnly && (arg == QStringLiteral("--help") || arg == QStringLiteral("-h"))) {
            // Help and version win only if reached before a bad option: "--help --bogus" prints
            // help, but "--bogus --help" reports the unknown option.
            return {CommandLine::Action::Help, {}, {}};
        } else if (!filesOnly && arg == QStringLiteral("--version")) {
            return {CommandLine::Action::Version, {}, {}};
        } else if (!filesOnly && arg == QStringLiteral("--cut")) {
            cut = true;
        } else if (!filesOnly && arg == QStringLiteral("--join")) {
            join = true;
        } else if (!filesOnly && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return failure(QStringLiteral("unknown option %1").arg(arg));
        } else {
            line.files << arg;
        }
    }
    // The flags are checked only after the loop, so their position among the files does not
    // matter.
    if (cut && join)
        return failure(QStringLiteral("--cut and --join exclude each other"));
    // "--cut" with no file gives Cut with empty files, which the caller treats as an editor with
    // nothing opened.
    if (cut) {
        if (line.files.size() > 1)
            return failure(QStringLiteral("--cut takes at most one file"));
        line.action = CommandLine::Action::Cut;
    } else if (join) {
        if (line.files.isEmpty())
            return failure(QStringLiteral("--join needs at least one file"));
        line.action = CommandLine::Action::Join;
    } else if (line.files.size() == 1) {
        line.action = CommandLine::Action::Cut;
    } else if (line.files.size() > 1) {
        line.action = CommandLine::Action::Join;
    }
    return line;
}

QString UsageText(const QString& program)
{
    // QString::arg replaces every %1, so the program name appears on each usage line.
    return QStringLiteral(
               "Usage: %1 [FILE...]\n"
               "Cut clips out of a video, or join videos into one file.\n"
               "\n"
               "  %1                    start with the choice of cutting or joining\n"
               "  %1 FILE               cut FILE\n"
               "  %1 FILE FILE...       join the files, in the order given\n"
               "  %1 --cut [FILE]       open the cutter (with FILE)\n"
               "  %1 --join FILE...     open the joiner with the files\n"
               "  %1 --help             show this text\n"
               "  %1 --version          show the version\n")
        .arg(program);
}

QString VersionText()
{
    // SNIPWELL_VERSION is not defined in this file and must expand to a string literal for
    // QStringLiteral to accept it.
    return QStringLiteral("snipwell %1").arg(QStringLiteral(SNIPWELL_VERSION));
}

} // namespace app
