// The desktop side of the shell actions (platform/Shell.h).
#pragma once

#include "platform/Shell.h"

#include <QDBusConnection>

#include <functional>

namespace platform {

// The desktop's default handlers. Showing a file asks the file manager over
// the session bus (org.freedesktop.FileManager1.ShowItems); with no bus, or
// when the call fails, the file's folder is opened instead.
class QtShell : public IShell {
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    QtShell();
    // For tests: another bus (e.g. one that is not connected) and opener.
    QtShell(QDBusConnection bus, UrlOpener opener);

    bool OpenFolder(const QString& folder) override;
    bool ShowFileInFileManager(const QString& file) override;
    bool OpenUrl(const QUrl& url) override;

private:
    QDBusConnection bus_;
    UrlOpener opener_;
};

} // namespace platform
