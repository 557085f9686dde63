// The output format catalogue: the seven container formats the program can
// write when it re-encodes, the codecs offered for each, the fixed pick lists
// of the encoding settings dialog and the rules that fill in "Auto" values.
// Constant data plus pure lookups; every lookup compares texts exactly.
//
// A codec choice is stored as one text, "display name|encoder name"
// (e.g. "H.264|libx264"); ChoiceDisplay/ChoiceEncoder take it apart.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

namespace core {

struct OutputFormat {
    QString Name;                // short name, key of the per-format codec lists
    QString Extension;           // with the leading dot
    QString Description;         // shown to the user and stored in the settings
    QString DefaultVideoEncoder; // FFmpeg encoder used when the codec is left on Auto
    QString DefaultAudioEncoder;
};

struct CodecEntry {
    QString Display; // name shown in the lists
    QString Encoder; // FFmpeg encoder name
};

// The formats in the order the format list shows them.
const QVector<OutputFormat>& OutputFormats();
// The format whose Description equals the text, or nullptr.
const OutputFormat* FindFormat(const QString& description);
// The seven descriptions in catalogue order.
QStringList FormatDescriptions();
// Description of the format new settings start with ("MP4 - MP4 Video").
QString DefaultFormatDescription();

// Display name to encoder, in search order.
const QVector<CodecEntry>& VideoCodecs();
const QVector<CodecEntry>& AudioCodecs();

// Display names offered for a format Name ("avi", "mp4", ...), without the
// leading Auto entry the dialog adds; empty for an unknown name.
QStringList VideoCodecList(const QString& formatName);
QStringList AudioCodecList(const QString& formatName);

// The fixed lists without their first (language pack) entry.
QStringList VideoBitrates();  // "200" .. "3000" step 100
QStringList FrameRates();     // "10" .. "30"
QStringList FrameSizes();     // "320x240" .. "1280x720"
QStringList AudioBitrates();  // "16" .. "320"
QStringList SampleRates();    // "8000" .. "44100"
QStringList ChannelNames();   // "Mono", "Stereo"

// The same lists as the dialog shows them: the current Auto text first
// (Custom for frame sizes), taken from the message texts at call time.
// The position of a ChannelList entry is its channel count (Auto 0).
QStringList VideoBitrateList();
QStringList FrameRateList();
QStringList FrameSizeList();
QStringList AudioBitrateList();
QStringList SampleRateList();
QStringList ChannelList();

// Extension of the format with that description; empty when unknown.
QString ExtensionOf(const QString& description);

// The named codec choice for a display name, or for the format's default
// encoder when the display name is not a codec (the Auto entry). Empty when
// neither the display name nor the description is known.
QString ResolveVideoCodec(const QString& description, const QString& display);
QString ResolveAudioCodec(const QString& description, const QString& display);

// Video bitrate in kbit/s that suits a frame size and rate for an encoder:
// width*height*fps*0.8/divisor, rounded half to even, capped at 1000 for
// frames of at most 320x240 pixels and at 3000 above.
QString AutoVideoBitrate(int width, int height, int frameRate, const QString& videoChoice);
QString AutoAudioBitrate(const QString& description);
QString AutoSampleRate(const QString& description);

// Text before / after the first "|"; the whole text when there is none.
QString ChoiceDisplay(const QString& choice);
QString ChoiceEncoder(const QString& choice);

// "640x480" -> 640, 480. No lower-case "x" gives 0x0; a part that is not a
// decimal integer gives 0 for that part.
QSize ParseFrameSize(const QString& text);

} // namespace core
