// What the snipwell program was asked to do on its command line:
//   snipwell                      the mode launcher
//   snipwell FILE                 the cut editor with FILE
//   snipwell FILE FILE...         the join editor with the files, in order
//   snipwell --cut [FILE]         the cut editor (with FILE when given)
//   snipwell --join FILE...       the join editor with the files
//   snipwell --help | --version   print and exit
// A desktop entry passes the files a user opened with "snipwell %F".
#pragma once

#include <QString>
#include <QStringList>

namespace app {

struct CommandLine {
    enum class Action { Launcher, Cut, Join, Help, Version, Error };
    Action action = Action::Launcher;
    QStringList files;  // Cut: none or one; Join: one or more
    QString error;      // Action::Error: what was wrong, for standard error
};

// args without the program name.
CommandLine ParseCommandLine(const QStringList& args);

// The --help text, naming the program as given.
QString UsageText(const QString& program);
// "snipwell 3.0.2"
QString VersionText();

} // namespace app
