// The input source for ordinary files: a libavformat demuxer.
#pragma once

#include "media/InputSource.h"

namespace media {

class FileInputSource final : public InputSource {
public:
    // forcedFormat: a libavformat demuxer name ("-f NAME"), or empty to probe.
    FileInputSource(QString fileName, std::string forcedFormat);
    ~FileInputSource() override;

    int ReadHeader() override;
    int ReadPacket(AVPacket& packet) override;
    int Seek(int64_t timestampUs, int flags) override;
    void Close() override;

private:
    QString fileName_;
    std::string forcedFormat_;
    InputFormatPtr context_;
};

} // namespace media
