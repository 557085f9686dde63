#include "media/OpenInput.h"

#include <QFile>

namespace media {

InputFormatPtr OpenInput(const QString& fileName, const QString& formatName, std::string* error,
                         AVIOInterruptCB interrupt)
{
    const AVInputFormat* forced = nullptr;
    if (!formatName.isEmpty()) {
        forced = av_find_input_format(formatName.toUtf8().constData());
        if (!forced) {
            *error = "unknown input format \"" + formatName.toStdString() + "\"";
            return nullptr;
        }
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        *error = errorText(AVERROR(ENOMEM));
        return nullptr;
    }
    raw->interrupt_callback = interrupt;
    // avformat_open_input frees the context when it fails.
    int r = avformat_open_input(&raw, QFile::encodeName(fileName).constData(), forced, nullptr);
    if (r < 0) {
        *error = "cannot open it: " + errorText(r);
        return nullptr;
    }
    InputFormatPtr format(raw);
    r = avformat_find_stream_info(raw, nullptr);
    if (r < 0) {
        *error = "cannot read its stream information: " + errorText(r);
        return nullptr;
    }
    return format;
}

} // namespace media
