// Where the program's own files live. Running from a build tree everything
// sits beside the executable; an installed program keeps its settings in the
// user's configuration folder and finds its packs and guide in share/snipwell.
#pragma once

#include <QString>

namespace core {

// The folder Options.ini lives in, with one trailing separator: AppFolder()
// while the program runs from its own folder (packs beside it) and that folder
// can be written to, else $XDG_CONFIG_HOME/snipwell/
// (~/.config/snipwell/ by default). The folder is not created here; the first
// write of the settings creates it.
QString ConfigFolder();

// The folder holding Languages/ and Guide/, with one trailing separator:
// AppFolder() when Languages/ is beside the executable, else the installed
// data folder <prefix>/share/snipwell/ next to <prefix>/bin. Falls back to
// AppFolder() when neither exists, so a missing pack is reported there.
QString DataFolder();

// The local user guide page: the Chinese one for "Chinese", English otherwise.
QString UserGuidePath(const QString& language);

} // namespace core
