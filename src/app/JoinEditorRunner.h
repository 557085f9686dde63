// Runs the join editor for the launcher's Join button and for
// "snipwell --join FILE..." (or "snipwell A B ..."): a fresh TFrmFastJoin,
// shown modally, destroyed when it closes.
#pragma once

#include "ui/join/TFrmFastJoin.h"

#include <QStringList>
#include <functional>

namespace app {

// Creates the editor, adds files in order once it shows (as its Open button
// would), and returns after the editor has closed and been destroyed.
// notAdded, when given, hears of the files that could not be added.
void RunJoinEditor(const join::TFrmFastJoin::Services& services, const QStringList& files = {},
    const std::function<void(const QStringList&)>& notAdded = {});

} // namespace app
