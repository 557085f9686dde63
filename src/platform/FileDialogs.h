// The open-file dialog and the folder browser behind a small interface, so
// windows can be driven by tests: the program passes QtFileDialogs
// (ui/platform/QtFileDialogs.h), tests a FakeFileDialogs
// (tests/doubles/FakeFileDialogs.h).
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;

    // Lets the user pick existing files (one, or several when multiple is
    // set). filters are Qt name filters ("Video files (*.avi *.mp4)"); the
    // dialog starts in startFolder. Empty when cancelled.
    virtual QStringList OpenFiles(QWidget* parent, const QString& title, const QStringList& filters,
                                  const QString& startFolder, bool multiple) = 0;

    // Lets the user pick a folder, starting at startFolder when it exists.
    // Empty when cancelled.
    virtual QString BrowseFolder(QWidget* parent, const QString& title, const QString& startFolder) = 0;

    // One file; empty when cancelled.
    QString OpenFile(QWidget* parent, const QString& title, const QStringList& filters, const QString& startFolder);
};

// Turns a filter written as "Name|*.A;*.B;|Other|*.*" into Qt name filters.
// Each pattern is offered in its own, lower and upper case (file names are
// case-sensitive here), and "*.*" becomes "*" so files without an extension
// still show.
QStringList NameFiltersFromPattern(const QString& pattern);

} // namespace platform
