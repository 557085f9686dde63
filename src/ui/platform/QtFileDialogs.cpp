/*
 * Implements the file dialogs with QFileDialog. Both calls use the start folder only when it is an
 * existing directory, and cancelling returns an empty list or string.
 */
#include "ui/platform/QtFileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace platform {

QStringList QtFileDialogs::OpenFiles(QWidget* parent, const QString& title, const QStringList& filters,
                                     const QString& startFolder, bool multiple)
{
    // A missing or non-folder start opens in the home directory.
    QFileDialog dialog(parent, title, QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // multiple allows several existing files; otherwise exactly one.
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString QtFileDialogs::BrowseFolder(QWidget* parent, const QString& title, const QString& startFolder)
{
    // Unlike OpenFiles, there is no home fallback here; an empty start is passed on to Qt.
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

} // namespace platform
