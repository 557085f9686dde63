/*
 * Parses ffmpeg-style option text into InputSettings or OutputSettings. The text is split at
 * whitespace into name and value pairs. Each name is looked up in a table of handlers that
 * validate the value and write it into a local copy. Parsing stops at the first error, and the
 * caller's settings are replaced only when the whole text parsed. Output options are then checked
 * for combinations of -c copy, -c smart and per-stream codecs that exclude each other.
 */
#include "media/EncoderOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <functional>
#include <map>

namespace media {

std::optional<int64_t> ParseTime(const std::string& text)
{
    int64_t us = 0;
    // The last argument 1 makes av_parse_time read a duration such as "90", "1:30" or "1.5" in
    // microseconds. Negative values pass here, so callers check the sign.
    if (text.empty() || av_parse_time(&us, text.c_str(), 1) < 0)
        return std::nullopt;
    return us;
}

std::optional<int64_t> ParseBitrate(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* tail = nullptr;
    // av_strtod takes suffixes, so "128k" gives 128000. Trailing text, non-finite or non-positive
    // values, and values above 1e12 are refused. The result is rounded to the nearest integer.
    const double v = av_strtod(text.c_str(), &tail);
    if (!tail || *tail != '\0' || !std::isfinite(v) || v <= 0 || v > 1e12)
        return std::nullopt;
    return static_cast<int64_t>(std::llround(v));
}

namespace {

std::optional<int> parsePositiveInt(const std::string& text, int maximum)
{
    // At most 10 digits, so v cannot overflow a long long. Only plain decimal digits are taken, so
    // signs and spaces are refused, as are zero and values above maximum.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v <= 0 || v > maximum)
        return std::nullopt;
    return static_cast<int>(v);
}

std::string badValue(const std::string& option, const std::string& value, const std::string& why = {})
{
    std::string s = "bad value \"" + value + "\" for option \"" + option + "\"";
    if (!why.empty())
        s += ": " + why;
    return s;
}

// Option name -> handler(value) returning an error text or empty.
using Handler = std::function<std::string(const std::string& value)>;

std::string parse(const QString& text, const std::map<std::string, Handler>& handlers, const char* side)
{
    // Values can never contain whitespace, and quote characters stay part of the token.
    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 0; i < tokens.size(); ++i) {
        const std::string name = tokens[i].toStdString();
        auto it = handlers.find(name);
        if (it == handlers.end())
            return std::string("unknown ") + side + " option \"" + name + "\"";
        // A name as the last token, with no value after it, is an error rather than being ignored.
        if (i + 1 >= tokens.size())
            return "option \"" + name + "\" needs a value";
        // ++i consumes the value so the loop resumes at the next name. Handlers assign, so a
        // repeated option mostly replaces its earlier value.
        const std::string error = it->second(tokens[++i].toStdString());
        if (!error.empty())
            return error;
    }
    return {};
}

} // namespace

std::string ParseInputOptions(const QString& text, InputSettings& settings)
{
    // Handlers fill a fresh InputSettings, so on success any option not given returns to its
    // default instead of keeping the caller's old value.
    InputSettings s;
    const std::map<std::string, Handler> handlers = {
        {"-ss", [&](const std::string& v) -> std::string {
             auto t = ParseTime(v);
             // Negative seek times are refused here, because ParseTime accepts them.
             if (!t || *t < 0)
                 return badValue("-ss", v);
             s.Seek = *t;
             return {};
         }},
        {"-f", [&](const std::string& v) -> std::string {
             // The format name is taken as given, without any check here.
             s.Format = v;
             return {};
         }},
    };
    std::string error = parse(text, handlers, "input");
    if (error.empty())
        settings = s;
    return error;
}

std::string ParseOutputOptions(const QString& text, OutputSettings& settings)
{
    OutputSettings s;
    auto codec = [](const std::string& option, const std::string& v, AVMediaType type,
                    std::string& into) -> std::string {
        // Copying a single stream type is refused with a hint to use -c copy, so "copy" never
        // reaches the encoder lookup.
        if (v == "copy")
            return "stream copy of a single stream type is not supported (\"" + option
                + " copy\"); use \"-c copy\"";
        const AVCodec* c = avcodec_find_encoder_by_name(v.c_str());
        if (!c)
            return badValue(option, v, "no such encoder");
        // The encoder must exist and must match the option's media type, e.g. "-c:v aac" fails as
        // not a video encoder.
        if (c->type != type)
            return badValue(option, v, type == AVMEDIA_TYPE_VIDEO ? "not a video encoder" : "not an audio encoder");
        into = v;
        return {};
    };
    auto bitrate = [](const std::string& option, const std::string& v, std::optional<int64_t>& into) {
        into = ParseBitrate(v);
        return into ? std::string() : badValue(option, v);
    };
    auto time = [](const std::string& option, const std::string& v, bool positive,
                   std::optional<int64_t>& into) -> std::string {
        auto t = ParseTime(v);
        // Zero is allowed for -ss but refused for -t, whose positive flag is set.
        if (!t || *t < 0 || (positive && *t == 0))
            return badValue(option, v);
        into = *t;
        return {};
    };
    const std::map<std::string, Handler> handlers = {
        {"-c", [&](const std::string& v) -> std::string {
             // -c accepts only "smart" or "copy", which set SmartCut or CopyAll.
             if (v == "smart") {
                 s.SmartCut = true;
                 return {};
             }
             if (v != "copy")
                 return badValue("-c", v, "only \"copy\" and \"smart\" apply to every stream; use -c:v and -c:a");
             s.CopyAll = true;
             return {};
         }},
        {"-c:v", [&](const std::string& v) { return codec("-c:v", v, AVMEDIA_TYPE_VIDEO, s.VideoCodec); }},
        {"-c:a", [&](const std::string& v) { return codec("-c:a", v, AVMEDIA_TYPE_AUDIO, s.AudioCodec); }},
        {"-b:v", [&](const std::string& v) { return bitrate("-b:v", v, s.VideoBitrate); }},
        {"-b:a", [&](const std::string& v) { return bitrate("-b:a", v, s.AudioBitrate); }},
        {"-r", [&](const std::string& v) -> std::string {
             AVRational r{0, 1};
             // av_parse_video_rate takes forms like "25" or "30000/1001". Non-positive parts and
             // rates above 1000 frames per second are refused.
             if (av_parse_video_rate(&r, v.c_str()) < 0 || r.num <= 0 || r.den <= 0
                 || av_q2d(r) > 1000)
                 return badValue("-r", v);
             s.FrameRate = r;
             return {};
         }},
        {"-s", [&](const std::string& v) -> std::string {
             int w = 0, h = 0;
             // Sizes like "1280x720" are taken. Each side must be from 1 to 16384.
             if (av_parse_video_size(&w, &h, v.c_str()) < 0 || w <= 0 || h <= 0 || w > 16384 || h > 16384)
                 return badValue("-s", v);
             s.Width = w;
             s.Height = h;
             return {};
         }},
        {"-ar", [&](const std::string& v) -> std::string {
             // An invalid value leaves the optional empty, and that emptiness is the error test.
             // The same holds for channels (1 to 8) and threads.
             s.SampleRate = parsePositiveInt(v, 768000);
             return s.SampleRate ? std::string() : badValue("-ar", v);
         }},
        {"-ac", [&](const std::string& v) -> std::string {
             s.Channels = parsePositiveInt(v, 8);
             return s.Channels ? std::string() : badValue("-ac", v);
         }},
        {"-threads", [&](const std::string& v) -> std::string {
             // "auto" and "0" both set Threads to 0. Any other value must be 1 to 1024.
             if (v == "auto" || v == "0") {
                 s.Threads = 0;
                 return {};
             }
             s.Threads = parsePositiveInt(v, 1024);
             return s.Threads ? std::string() : badValue("-threads", v);
         }},
        {"-pix_fmt", [&](const std::string& v) -> std::string {
             // Any pixel format name FFmpeg knows is accepted. Whether the chosen encoder supports
             // it is not checked here.
             s.PixelFormat = av_get_pix_fmt(v.c_str());
             return s.PixelFormat != AV_PIX_FMT_NONE ? std::string() : badValue("-pix_fmt", v, "unknown pixel format");
         }},
        {"-ss", [&](const std::string& v) { return time("-ss", v, false, s.Seek); }},
        {"-t", [&](const std::string& v) { return time("-t", v, true, s.Duration); }},
    };
    std::string error = parse(text, handlers, "output");
    // The combination checks run after every token has parsed, so the order of the options does
    // not change the result.
    if (error.empty() && s.CopyAll && (!s.VideoCodec.empty() || !s.AudioCodec.empty()))
        error = "\"-c copy\" cannot be combined with \"-c:v\" or \"-c:a\"";
    if (error.empty() && s.SmartCut && (s.CopyAll || !s.VideoCodec.empty() || !s.AudioCodec.empty()))
        error = "\"-c smart\" keeps the source's codecs; it cannot be combined with \"-c copy\", \"-c:v\" or \"-c:a\"";
    // On any error the caller's settings stay as they were.
    if (error.empty())
        settings = s;
    return error;
}

} // namespace media
