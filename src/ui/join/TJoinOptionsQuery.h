// The join editor's answer to the join job's options step: the one join
// options dialog of the editor, created on first use and destroyed with the
// editor (and with it the shared encoding settings dialog).
#pragma once

#include "join/IJoinOptionsQuery.h"

#include <QPointer>

class QWidget;

namespace platform {
class IMessageBoxes;
class IShell;
class IFileDialogs;
}

namespace join {

class TFrmFastJoinQuery;

class TJoinOptionsQuery : public IJoinOptionsQuery {
public:
    TJoinOptionsQuery(platform::IMessageBoxes& boxes, platform::IShell& shell,
        platform::IFileDialogs& browser, QWidget* parent = nullptr);
    ~TJoinOptionsQuery() override;

    bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out) override;
    // The dialog, creating it when there is none yet.
    TFrmFastJoinQuery& Dialog();
    bool HasDialog() const;
    // Destroys the dialog (the editor's close); the next use creates it anew.
    void DestroyDialog();

private:
    platform::IMessageBoxes& boxes_;
    platform::IShell& shell_;
    platform::IFileDialogs& browser_;
    QWidget* parent_;
    // The dialog is a child of parent_ (it stays on top of the editor), so
    // the editor's own destruction may delete it first: the pointer clears
    // itself then and the dialog is never deleted twice.
    QPointer<TFrmFastJoinQuery> dialog_;
};

} // namespace join
