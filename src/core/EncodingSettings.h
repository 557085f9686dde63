// The re-encoding choices of one options dialog, kept as texts in the forms
// of the format catalogue (FormatCatalogue.h): a format description, codec
// choices ("H.264|libx264"), decimal numbers and a "WxH" frame size.
//
// An options dialog starts a record with DefaultEncodingSettings, fits it to
// a source with AdaptToSource, shows it as Format plus the two summaries, and
// lets the user change it with EditEncodingSettings (ui/core/EncodingSettingsEditor.h).
// Nothing is saved.
#pragma once

#include <QString>

namespace core {

struct EncodingSettings {
    QString Format;       // a format Description, e.g. "MP4 - MP4 Video"
    QString Extension;    // always ExtensionOf(Format)
    QString VideoCodec;   // codec choice
    QString VideoBitrate; // kbit/s
    QString FrameRate;    // frames/s
    QString FrameSize;    // "640x480"
    QString AudioCodec;   // codec choice
    QString AudioBitrate; // kbit/s
    QString SampleRate;   // Hz
    QString Channels;     // "1" mono, "2" stereo

    bool operator==(const EncodingSettings&) const = default;
};

// MP4 with the formats' default codecs, 64 kbit/s, 44100 Hz, stereo. The
// three video fields stay empty until AdaptToSource.
EncodingSettings DefaultEncodingSettings();

// Frame rate, automatic bitrate (for the record's video codec) and frame size
// of a source.
void AdaptToSource(EncodingSettings& settings, int width, int height, int frameRate);

// "H.264 - 640x480 - 25fps - 947Kbps"
QString VideoSummary(const EncodingSettings& settings);
// "MP3 - 64Kbps - 44100Hz - Stereo"
QString AudioSummary(const EncodingSettings& settings);

} // namespace core
