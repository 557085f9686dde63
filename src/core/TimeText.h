// Small stateless helpers every window uses: media time and its display,
// counts in three-digit groups, placeholder replacement, splitting a text at
// a separator, the executable's folder and the volume slider curve.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>

namespace core {

// Microseconds (FFmpeg's time base).
using MediaTime = std::int64_t;
// "Not known" (FFmpeg's AV_NOPTS_VALUE). Never do arithmetic on it.
inline constexpr MediaTime NoMediaTime = std::numeric_limits<std::int64_t>::min();

// Folder of the running executable with exactly one trailing platform
// separator. Determined on first use; every file beside the executable
// (Options.ini, Languages/) is addressed from it.
QString AppFolder();
// Points AppFolder elsewhere (tests and tools); a missing trailing separator
// is added. An empty folder goes back to the executable's folder.
void SetAppFolder(const QString& folder);

// HH:MM:SS.mmm of t plus 5 ms; 0 gives "00:00:00:000", NoMediaTime "N/A".
QString FormatMediaTime(MediaTime t);
// Three-digit groups joined by commas, the leading group zero-padded too:
// 1234567 gives "001,234,567". A negative count gets a leading minus.
QString FormatGrouped(std::int64_t n);
// Every occurrence of find replaced, searching again from the start after
// each replacement; nothing is replaced when the replacement contains find
// (that would never end) or find is empty.
QString ReplaceText(const QString& source, const QString& find, const QString& replacement);
// Clears list and fills it with the pieces of text between separators; empty
// pieces are kept except a trailing one.
void SplitText(const QString& text, const QString& separator, QStringList& list);
// Player volume 0..128 for a slider position 0..128 (quadratic, quiet at the
// low end).
int VolumeFromSlider(int position);

} // namespace core
