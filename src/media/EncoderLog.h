// FFmpeg often says more in its log than in an error code ("FLV does not
// support sample rate 8000"). While one of these lives, the last error logged
// on the same thread is kept so the engine can quote it.
#pragma once

#include <string>

namespace media {

// From now on the libraries log only errors, for every thread (the command
// line's own messages say what failed).
void LogLibraryErrorsOnly();

class FFmpegErrorCapture {
public:
    // quiet: while it lives, messages below error level on this thread are
    // dropped; silent: every message is (trials whose refusals are expected).
    explicit FFmpegErrorCapture(bool quiet = false, bool silent = false);
    ~FFmpegErrorCapture();
    FFmpegErrorCapture(const FFmpegErrorCapture&) = delete;
    FFmpegErrorCapture& operator=(const FFmpegErrorCapture&) = delete;

    const std::string& Text() const { return text_; }
    // error, plus " (logged text)" when the log adds something.
    std::string Explain(const std::string& error) const;

private:
    std::string text_;
    std::string* previous_;
    bool previousQuiet_;
    bool previousSilent_;
};

} // namespace media
