/*
 * Opens a file with an optional forced demuxer and interrupt callback, then reads its stream
 * information. On any failure it fills *error, and *code when given, and returns null.
 */
#include "media/OpenInput.h"

#include <QFile>

namespace media {

InputFormatPtr OpenInput(const QString& fileName, const QString& formatName, std::string* error,
                         AVIOInterruptCB interrupt, int* code)
{
    // The lambda returns nullptr, which converts to an empty InputFormatPtr. error must not be
    // null.
    auto failed = [&](int r, std::string text) {
        *error = std::move(text);
        if (code)
            *code = r;
        return nullptr;
    };
    const AVInputFormat* forced = nullptr;
    if (!formatName.isEmpty()) {
        forced = av_find_input_format(formatName.toUtf8().constData());
        if (!forced)
            return failed(AVERROR_DEMUXER_NOT_FOUND, "unknown input format \"" + formatName.toStdString() + "\"");
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return failed(AVERROR(ENOMEM), errorText(AVERROR(ENOMEM)));
    // Set before opening, so blocking reads during both opening and stream probing can be
    // interrupted.
    raw->interrupt_callback = interrupt;
    // avformat_open_input frees the context when it fails.
    int r = avformat_open_input(&raw, QFile::encodeName(fileName).constData(), forced, nullptr);
    if (r < 0)
        return failed(r, "cannot open it: " + errorText(r));
    // format owns the context from here on, so the failure return below drops it with format.
    InputFormatPtr format(raw);
    r = avformat_find_stream_info(raw, nullptr);
    if (r < 0)
        return failed(r, "cannot read its stream information: " + errorText(r));
    return format;
}

} // namespace media
