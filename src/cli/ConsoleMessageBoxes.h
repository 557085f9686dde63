// Message boxes of the command-line commands: each box is written as its text
// on one stream; a question is answered No.
#pragma once

#include "platform/MessageBoxes.h"

#include <QTextStream>

namespace cli {

// Counts what was shown so a command can tell whether its job complained.
class ConsoleMessageBoxes : public platform::IMessageBoxes {
public:
    explicit ConsoleMessageBoxes(QTextStream& err) : err_(err) {}
    bool Show(QWidget*, platform::MessageKind kind, const QString&, const QString& text) override
    {
        err_ << QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) << Qt::endl;
        ++Shown;
        if (kind == platform::MessageKind::Error || kind == platform::MessageKind::Warning)
            ++Problems;
        return kind != platform::MessageKind::Question;
    }
    int Shown = 0;     // boxes of any kind
    int Problems = 0;  // error and warning boxes

private:
    QTextStream& err_;
};

} // namespace cli
