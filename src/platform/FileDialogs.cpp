/*
 * Holds helpers shared by every dialog implementation: a single-file pick built on OpenFiles, and
 * the conversion of pipe-separated filter patterns into Qt name filters.
 */
#include "platform/FileDialogs.h"

namespace platform {

QString IFileDialogs::OpenFile(QWidget* parent, const QString& title, const QStringList& filters,
                               const QString& startFolder)
{
    const QStringList files = OpenFiles(parent, title, filters, startFolder, false);
    return files.isEmpty() ? QString() : files.front();
}

QStringList NameFiltersFromPattern(const QString& pattern)
{
    const QStringList parts = pattern.split(QLatin1Char('|'));
    QStringList filters;
    // Parts come in name and pattern pairs, and a trailing name without patterns is ignored. For
    // example, "Video|*.AVI;*.mp4" gives "Video (*.AVI *.avi *.mp4 *.MP4)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QStringList globs;
        for (const QString& raw : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString glob = raw.trimmed();
            if (glob.isEmpty())
                continue;
            if (glob == QLatin1String("*.*") || glob == QLatin1String("*")) {
                if (!globs.contains(QLatin1String("*")))
                    globs << QStringLiteral("*");
                continue;
            }
            // Duplicates are skipped, so a lower-case glob adds only its upper-case form.
            for (const QString& variant : {glob, glob.toLower(), glob.toUpper()})
                if (!globs.contains(variant))
                    globs << variant;
        }
        if (name.isEmpty() && globs.isEmpty())
            continue;
        filters << QStringLiteral("%1 (%2)").arg(name, globs.join(QLatin1Char(' ')));
    }
    return filters;
}

} // namespace platform
