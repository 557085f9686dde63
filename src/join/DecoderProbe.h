// Binds the join list's probe to the media engine's probe decoder (the
// encoder's own, or a separate one; the list only needs the values and the
// first decoded frame).
#pragma once

#include "join/JoinList.h"

namespace media {
class TFFDecoder;
}

namespace join {

class TFFDecoderProbe : public IVideoProbe {
public:
    explicit TFFDecoderProbe(media::TFFDecoder& decoder) : decoder_(decoder) {}

    bool OpenFile(const QString& fileName) override;
    VideoInfo FirstVideo() override;
    std::int64_t Duration() override;
    bool FirstPicture(QImage& picture) override;
    void CloseFile() override;

private:
    media::TFFDecoder& decoder_;
};

} // namespace join
