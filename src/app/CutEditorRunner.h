// Runs the cut editor for the launcher's Cut button and for
// "snipwell --cut [FILE]": a fresh TFrmFastCut, shown modally, destroyed
// when it closes.
#pragma once

#include "ui/cut/TFrmFastCut.h"

#include <QString>

namespace app {

// Creates the editor, opens file (when not empty) once it shows, and returns
// after the editor has closed and been destroyed.
void RunCutEditor(const cut::TFrmFastCut::Services& services, const QString& file = {});

} // namespace app
