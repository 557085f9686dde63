// Stand-ins for the windowed platform when a job runs from the command line:
// message boxes become lines on stderr and shell actions do nothing.
#pragma once

#include "platform/MessageBoxes.h"
#include "platform/Shell.h"

#include <QTextStream>

namespace platform {

// Each box is written as its text on one stream; a question is answered No.
// Counts what was shown so a command can tell whether its job complained.
class ConsoleMessageBoxes : public IMessageBoxes {
public:
    explicit ConsoleMessageBoxes(QTextStream& err) : err_(err) {}
    bool Show(QWidget*, MessageKind kind, const QString&, const QString& text) override
    {
        err_ << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << Qt::endl;
        ++Shown;
        if (kind == MessageKind::Error || kind == MessageKind::Warning)
            ++Problems;
        return kind != MessageKind::Question;
    }
    int Shown = 0;     // boxes of any kind
    int Problems = 0;  // error and warning boxes

private:
    QTextStream& err_;
};

// No desktop to hand requests to.
class NullShell : public IShell {
public:
    bool OpenFolder(const QString&) override { return false; }
    bool ShowFileInFileManager(const QString&) override { return false; }
    bool OpenUrl(const QUrl&) override { return false; }
};

} // namespace platform
