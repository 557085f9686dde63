// What a job needs of a source, read from a probe decoder that has it open:
// the source for runs without a preview player (the command line, tests).
#pragma once

#include "media/SourceInfo.h"

namespace media {

class TFFDecoder;

class DecoderSourceInfo : public ISourceInfo {
public:
    explicit DecoderSourceInfo(TFFDecoder& decoder);
    QString FileName() const override;
    int FrameWidth() const override;
    int FrameHeight() const override;
    QString FormatName() const override;
    FrameRateFraction FrameRate() const override;

private:
    TFFDecoder& m_decoder;
};

} // namespace media
