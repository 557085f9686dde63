/*
 * Records each dialog request and hands out scripted answers from the front of their lists, so
 * successive dialogs get successive entries.
 */
#include "doubles/FakeFileDialogs.h"

namespace platform {

QStringList FakeFileDialogs::OpenFiles(QWidget*, const QString& title, const QStringList& filters,
                                       const QString& startFolder, bool multiple)
{
    // The call is recorded before any answer is chosen, so even a cancelled dialog appears in
    // Calls.
    Calls.append(Call{Kind::OpenFiles, title, filters, startFolder, multiple});
    if (FileAnswers.isEmpty())
        return {};
    QStringList answer = FileAnswers.takeFirst();
    // A single-file dialog cannot return more than one file.
    if (!multiple && answer.size() > 1)
        answer = answer.mid(0, 1);
    return answer;
}

QString FakeFileDialogs::BrowseFolder(QWidget*, const QString& title, const QString& startFolder)
{
    Calls.append(Call{Kind::BrowseFolder, title, {}, startFolder, false});
    return FolderAnswers.isEmpty() ? QString() : FolderAnswers.takeFirst();
}

} // namespace platform
