// Shell actions of the command-line commands: there is no desktop to hand
// requests to, so each one reports that it could not be handed over.
#pragma once

#include "platform/Shell.h"

namespace cli {

class NullShell : public platform::IShell {
public:
    bool OpenFolder(const QString&) override { return false; }
    bool ShowFileInFileManager(const QString&) override { return false; }
    bool OpenUrl(const QUrl&) override { return false; }
};

} // namespace cli
