#include "ui/platform/QtShell.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QObject>

namespace platform {

namespace {

// A file manager that is started on demand may take a moment to answer; past
// this the folder is opened instead.
constexpr int ShowItemsTimeoutMs = 10000;

} // namespace

QtShell::QtShell()
    : QtShell(QDBusConnection::sessionBus(), [](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

QtShell::QtShell(QDBusConnection bus, UrlOpener opener)
    : bus_(std::move(bus))
    , opener_(std::move(opener))
{
}

bool QtShell::OpenFolder(const QString& folder)
{
    return opener_(QUrl::fromLocalFile(folder));
}

bool QtShell::ShowFileInFileManager(const QString& file)
{
    const QFileInfo info(file);
    const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
    if (!bus_.isConnected())
        return opener_(folder);

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // Asynchronous, so a slow or missing file manager never freezes the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, ShowItemsTimeoutMs));
    UrlOpener opener = opener_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, opener, folder](QDBusPendingCallWatcher*) {
                         if (watcher->isError())
                             opener(folder);
                         watcher->deleteLater();
                     });
    return true;
}

bool QtShell::OpenUrl(const QUrl& url)
{
    return opener_(url);
}

} // namespace platform
