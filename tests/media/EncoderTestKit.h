// Helpers for the encoder tests: set up tasks, run them to the end with an
// event loop, and read back what was written with ffprobe/ffmpeg.
#pragma once

#include "media/TFFEncoder.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace enctest {

// AddTask + SetOutput; an empty text on success, else LastErrorMessage().
QString addTask(media::TFFEncoder& encoder, const QString& input, const QString& inputOptions,
                const QString& output, const QString& outputOptions);

struct RunLog {
    std::vector<media::TTerminateInfo> Terminates;
    std::vector<media::TProgressInfo> Progress;
    bool TimedOut = false;
};

// Starts the tasks and spins an event loop until the final OnTerminate. The
// hook runs inside every OnProgress handler.
RunLog runToEnd(media::TFFEncoder& encoder,
             const std::function<void(const media::TProgressInfo&)>& onProgress = {});

struct Frame {
    double Time = 0;   // seconds
    double Luma = 0;   // mean Y
};
// Every video frame of a file with its time and mean luma.
std::vector<Frame> videoFrames(const QString& file);
// Frame number of the grey-count fixture a luma level stands for.
int countFrameOf(double luma);
// Start of the first sound after silence, in seconds; -1 if none.
double firstSound(const QString& file);
// First decoded frame as 8-bit grey bytes.
QByteArray firstFrameGrey(const QString& file);
// Number of decoded video frames, -1 on failure.
int countVideoFrames(const QString& file);
// Seconds of sound the first audio stream decodes to (sample count / rate), -1 on failure.
double decodedAudioSeconds(const QString& file);
// ffmpeg decodes every audio and video packet without an error message.
bool decodesCleanly(const QString& file, QString* log = nullptr);

} // namespace enctest
