// Shell actions behind a small interface: open a folder in the file manager,
// show a file selected in its folder, open a web page. The program passes
// QtShell, tests a FakeShell (platform/fakes/FakeShell.h).
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>

#include <functional>

namespace platform {

class IShell {
public:
    virtual ~IShell() = default;

    // Each returns false when the request could not even be handed over.
    virtual bool OpenFolder(const QString& folder) = 0;
    virtual bool ShowFileInFileManager(const QString& file) = 0;
    virtual bool OpenUrl(const QUrl& url) = 0;
};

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
