/*
 * One process-wide FFmpeg log callback reads thread-local state. Each FFmpegErrorCapture points
 * its thread's capture slot at its own text and sets the quiet and silent flags. Its destructor
 * restores the previous values, so captures on one thread nest like a stack.
 */
#include "media/EncoderLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace media {

namespace {

thread_local std::string* captured = nullptr;
thread_local bool quietThread = false;
thread_local bool silentThread = false;

void logCallback(void* avcl, int level, const char* fmt, va_list args)
{
    if (captured && level <= AV_LOG_ERROR) {
        // args is copied because it is passed on to the default callback afterwards, and
        // formatting would use it up. Lines past 511 characters are truncated.
        va_list copy;
        va_copy(copy, args);
        char line[512];
        vsnprintf(line, sizeof line, fmt, copy);
        va_end(copy);
        std::string text = line;
        // Trailing newlines and spaces are trimmed, and an empty result does not overwrite the
        // last captured error.
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        if (!text.empty())
            *captured = text;
    }
    if (silentThread || (quietThread && level > AV_LOG_ERROR))
        return;
    av_log_default_callback(avcl, level, fmt, args);
}

} // namespace

void LogLibraryErrorsOnly()
{
    av_log_set_level(AV_LOG_ERROR);
}

FFmpegErrorCapture::FFmpegErrorCapture(bool quiet, bool silent)
    : previous_(captured), previousQuiet_(quietThread), previousSilent_(silentThread)
{
    quietThread = quiet;
    silentThread = silent;
    static std::once_flag once;
    // Installed once, on the first capture. It stays in place afterwards and, on threads with no
    // capture, just forwards to the default logger.
    std::call_once(once, [] { av_log_set_callback(logCallback); });
    captured = &text_;
}

FFmpegErrorCapture::~FFmpegErrorCapture()
{
    captured = previous_;
    quietThread = previousQuiet_;
    silentThread = previousSilent_;
}

std::string FFmpegErrorCapture::Explain(const std::string& error) const
{
    // The logged text is not appended when the error already contains it.
    if (text_.empty() || error.find(text_) != std::string::npos)
        return error;
    return error + " (" + text_ + ")";
}

} // namespace media
