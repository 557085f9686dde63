// "snipwell-cli join" and "snipwell-cli probe": the join job run headless,
// and what the join list knows of a file (join/JoinCommand.h).
#include "cli/Commands.h"

#include "join/JoinCommand.h"

#include <QTextStream>
#include <cstdio>

namespace {

int RunJoin(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return join::RunJoinCommand(arguments, out, err);
}

int RunProbe(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    return join::RunProbeCommand(arguments, out, err);
}

const cli::Registration joinRegistration{"join",
    "join FILE FILE... --out DIR [--name NAME] [--format F] [--video-codec NAME] [--video-bitrate KBPS] "
    "[--frame-rate FPS] [--frame-size WxH] [--audio-codec NAME] [--audio-bitrate KBPS] [--sample-rate HZ] "
    "[--channels 1|2]",
    &RunJoin};
const cli::Registration probeRegistration{"probe", "probe FILE", &RunProbe};

} // namespace
