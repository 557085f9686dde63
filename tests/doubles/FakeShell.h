// Test double of IShell: records each request and performs none.
#pragma once

#include "platform/Shell.h"

#include <QList>

namespace platform {

class FakeShell : public IShell {
public:
    enum class Action { OpenFolder, ShowFile, OpenUrl };
    struct Call {
        Action What;
        QString Target; // folder, file, or the URL as text
    };

    QList<Call> Calls;
    // What every request returns.
    bool Result = true;

    bool OpenFolder(const QString& folder) override
    {
        Calls.append(Call{Action::OpenFolder, folder});
        return Result;
    }
    bool ShowFileInFileManager(const QString& file) override
    {
        Calls.append(Call{Action::ShowFile, file});
        return Result;
    }
    bool OpenUrl(const QUrl& url) override
    {
        Calls.append(Call{Action::OpenUrl, url.toString()});
        return Result;
    }
};

} // namespace platform
