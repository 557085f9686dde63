// The desktop's open-file dialog and folder browser (platform/FileDialogs.h).
#pragma once

#include "platform/FileDialogs.h"

namespace platform {

class QtFileDialogs : public IFileDialogs {
public:
    QStringList OpenFiles(QWidget* parent, const QString& title, const QStringList& filters,
                          const QString& startFolder, bool multiple) override;
    QString BrowseFolder(QWidget* parent, const QString& title, const QString& startFolder) override;
};

} // namespace platform
