// snipwell-cli cut: the cut job without a window (cut/CutCommand.h).
#include "cli/Commands.h"
#include "cut/CutCommand.h"

#include <QTextStream>
#include <cstdio>

namespace {

// Wraps the standard streams for RunCutCommand and passes its result back unchanged.
int RunCut(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Normal output and errors go to separate streams.
    return cut::RunCutCommand(arguments, out, err);
}

// This object is built during static initialization, before main runs. Each bracket in the usage
// string marks an optional flag, and "..." after --clip marks it as repeatable.
const cli::Registration registration { "cut",
    "cut SOURCE --out DIR [--clip START-END]... [--recode] [--format avi|flv|mkv|mov|mp4|mpg|wmv] "
    "[--video-codec NAME] [--video-bitrate KBPS] [--frame-rate FPS] [--frame-size WxH] [--audio-codec NAME] "
    "[--audio-bitrate KBPS] [--sample-rate HZ] [--channels 1|2] [--suffix TEXT]",
    &RunCut };

} // namespace
