// Output names built from a source's name must still be names the file
// system takes: most Linux file systems hold at most 255 bytes per name, and
// a source may already use nearly all of them.
#pragma once

#include <QString>

namespace core {

inline constexpr int MaxFileNameBytes = 255;

// stem, or its longest start that ends between two characters (never inside
// a multi-byte or combined character) and whose UTF-8 form leaves room for
// tail within MaxFileNameBytes. Empty when tail alone fills the room.
QString FitNameStem(const QString& stem, const QString& tail);

} // namespace core
