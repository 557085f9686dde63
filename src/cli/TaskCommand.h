// "snipwell-cli task": one encoder task, run as the jobs run it. The helper
// RunEncoderTasks is shared with the other commands that drive the encoder.
#pragma once

#include <QStringList>

namespace media {
class TFFEncoder;
}

namespace cli {

// task INPUT OUTPUT [--input-options "..."] [--output-options "..."]
int RunTaskCommand(const QStringList& arguments);

// Starts the encoder's tasks and runs an event loop until the last one has
// ended, showing progress on stderr (a bar on a terminal, plain lines
// otherwise). Ctrl+C stops the tasks; what was written is finished.
// Returns ExitSuccess when every task completed, ExitFailed otherwise, with
// each failure's message on stderr.
int RunEncoderTasks(media::TFFEncoder& encoder);

} // namespace cli
