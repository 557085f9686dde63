/*
 * Trims a name stem by whole grapheme clusters until its UTF-8 bytes plus the tail's fit
 * MaxFileNameBytes.
 */
#include "core/FileNameFit.h"

#include <QTextBoundaryFinder>

namespace core {

QString FitNameStem(const QString& stem, const QString& tail)
{
    // Counted in UTF-8 bytes, so a four-byte tail such as ".mp4" leaves 251 bytes.
    const qsizetype room = MaxFileNameBytes - tail.toUtf8().size();
    if (stem.toUtf8().size() <= room)
        return stem;
    if (room <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, stem);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    // Grapheme boundaries keep combining marks and surrogate pairs with their base; the first
    // cluster that would overflow ends the loop.
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        const qsizetype more = stem.mid(kept, next - kept).toUtf8().size();
        if (bytes + more > room)
            break;
        bytes += more;
        kept = next;
    }
    return stem.left(kept);
}

} // namespace core
