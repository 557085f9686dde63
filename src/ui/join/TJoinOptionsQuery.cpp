#include "ui/join/TJoinOptionsQuery.h"

#include "ui/join/TFrmFastJoinQuery.h"

namespace join {

TJoinOptionsQuery::TJoinOptionsQuery(platform::IMessageBoxes& boxes, platform::IShell& shell,
    platform::IFileDialogs& browser, QWidget* parent)
    : boxes_(boxes), shell_(shell), browser_(browser), parent_(parent)
{
}

TJoinOptionsQuery::~TJoinOptionsQuery() = default;

TFrmFastJoinQuery& TJoinOptionsQuery::Dialog()
{
    if (!dialog_)
        dialog_ = std::make_unique<TFrmFastJoinQuery>(boxes_, shell_, browser_, parent_);
    return *dialog_;
}

bool TJoinOptionsQuery::ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out)
{
    return Dialog().ShowJoinOptions(w, h, r, folder, name, out);
}

void TJoinOptionsQuery::DestroyDialog()
{
    dialog_.reset();
}

} // namespace join
