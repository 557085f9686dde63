// Shell actions behind a small interface: open a folder in the file manager,
// show a file selected in its folder, open a web page. The program passes
// QtShell (ui/platform/QtShell.h), tests a FakeShell (tests/doubles/FakeShell.h).
#pragma once

#include <QString>
#include <QUrl>

namespace platform {

class IShell {
public:
    virtual ~IShell() = default;

    // Each returns false when the request could not even be handed over.
    virtual bool OpenFolder(const QString& folder) = 0;
    virtual bool ShowFileInFileManager(const QString& file) = 0;
    virtual bool OpenUrl(const QUrl& url) = 0;
};

} // namespace platform
