#include "core/AppPaths.h"

#include "core/TimeText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace core {

namespace {

QString withSeparator(const QString& folder)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(folder));
    if (!native.endsWith(QDir::separator()))
        native += QDir::separator();
    return native;
}

} // namespace

QString ConfigFolder()
{
    const QString app = AppFolder();
    // An installed program never writes beside itself (even as root, where
    // every folder answers "writable"); a build tree or an unpacked copy does
    // while it can.
    if (DataFolder() == app && QFileInfo(app).isWritable())
        return app;
    // GenericConfigLocation honours XDG_CONFIG_HOME and falls back to ~/.config.
    return withSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/snipwell"));
}

QString DataFolder()
{
    const QString app = AppFolder();
    if (QFileInfo(app + QStringLiteral("Languages")).isDir())
        return app;
    const QString installed = withSeparator(app + QStringLiteral("../share/snipwell"));
    if (QFileInfo(installed + QStringLiteral("Languages")).isDir())
        return installed;
    return app;
}

QString UserGuidePath(const QString& language)
{
    const QString page = language == QStringLiteral("Chinese") ? QStringLiteral("guide_zh.html")
                                                                : QStringLiteral("guide_en.html");
    return DataFolder() + QStringLiteral("Guide") + QDir::separator() + page;
}

} // namespace core
