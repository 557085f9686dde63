/*
 * Owns the join options dialog lazily. Dialog creates it on first need with the stored services
 * and parent, and ShowJoinOptions forwards to it. DestroyDialog, which the destructor also runs,
 * deletes it so the next use builds a fresh one.
 */
#include "ui/join/TJoinOptionsQuery.h"

#include "ui/join/TFrmFastJoinQuery.h"

namespace join {

TJoinOptionsQuery::TJoinOptionsQuery(platform::IMessageBoxes& boxes, platform::IShell& shell,
    platform::IFileDialogs& browser, QWidget* parent)
    : boxes_(boxes), shell_(shell), browser_(browser), parent_(parent)
{
}

TJoinOptionsQuery::~TJoinOptionsQuery()
{
    DestroyDialog();
}

TFrmFastJoinQuery& TJoinOptionsQuery::Dialog()
{
    if (!dialog_)
        dialog_ = new TFrmFastJoinQuery(boxes_, shell_, browser_, parent_);
    return *dialog_;
}

bool TJoinOptionsQuery::ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out)
{
    return Dialog().ShowJoinOptions(w, h, r, folder, name, out);
}

bool TJoinOptionsQuery::HasDialog() const
{
    return !dialog_.isNull();
}

void TJoinOptionsQuery::DestroyDialog()
{
    // When the parent has already deleted the dialog, the QPointer is null and this delete does
    // nothing.
    delete dialog_.data();
    dialog_ = nullptr;
}

} // namespace join
