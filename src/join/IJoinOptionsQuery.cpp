/*
 * Validates the output folder and name of a join before the options dialog accepts them, returning
 * the message to show or an empty text.
 */
#include "join/IJoinOptionsQuery.h"

#include "core/Messages.h"
#include "core/TimeText.h"

#include <QDir>
#include <QFileInfo>

namespace join {

QString CheckJoinTarget(QString& folder, QString& name, const QString& extension)
{
    const core::MessageTexts& ms = core::Messages();
    folder = folder.trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return ms.MS_PathNotExist;
    // Both the native separator and '/' count as a trailing separator, so a folder typed with
    // forward slashes is not given a second one.
    if (!folder.endsWith(QDir::separator()) && !folder.endsWith(QLatin1Char('/')))
        folder += QDir::separator();
    name = name.trimmed();
    if (name.isEmpty())
        return ms.MS_NameNull;
    const QString full = folder + name + extension;
    // The message's "1%" mark is replaced by the full path followed by "\n\r".
    if (QFileInfo::exists(full))
        return core::ReplaceText(ms.MS_FileExists, QStringLiteral("1%"), full + QStringLiteral("\n\r"));
    return {};
}

} // namespace join
