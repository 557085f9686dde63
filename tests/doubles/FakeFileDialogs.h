// Test double of IFileDialogs: records every dialog and returns scripted
// choices, never showing anything. An empty answer means "cancelled", as
// does running out of answers.
//
//   platform::FakeFileDialogs dialogs;
//   dialogs.FileAnswers = {{"/tmp/a.mp4"}};
//   dialogs.FolderAnswers = {"/tmp/out"};
#pragma once

#include "platform/FileDialogs.h"

#include <QList>

namespace platform {

class FakeFileDialogs : public IFileDialogs {
public:
    enum class Kind { OpenFiles, BrowseFolder };
    struct Call {
        Kind DialogKind;
        QString Title;
        QStringList Filters;
        QString StartFolder;
        bool Multiple = false;
    };

    QList<Call> Calls;
    // One entry per open-file dialog, taken from the front.
    QList<QStringList> FileAnswers;
    // One entry per folder browser, taken from the front.
    QStringList FolderAnswers;

    QStringList OpenFiles(QWidget* parent, const QString& title, const QStringList& filters,
                          const QString& startFolder, bool multiple) override;
    QString BrowseFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
};

} // namespace platform
