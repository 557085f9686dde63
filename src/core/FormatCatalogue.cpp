/*
 * Fixed tables of formats, codecs and pick lists, plus lookups that turn Auto choices into
 * concrete values. Format descriptions lead to a default encoder, codec display names lead to
 * encoder names, and per-format codec lists are keyed by the short format name.
 */
#include "core/FormatCatalogue.h"

#include "core/Messages.h"

#include <cmath>
#include <cstdint>

namespace core {

namespace {

// The codec display names offered for one short format name; each should match a Display in
// VideoCodecs or AudioCodecs for ResolveCodec to find it.
struct CodecLists {
    const char* FormatName;
    QStringList Video;
    QStringList Audio;
};

const QVector<CodecLists>& CodecListsByFormat()
{
    static const QVector<CodecLists> lists = {
        {"avi", {"H.264", "MPEG4", "XviD"}, {"AC3", "MP3"}},
        {"flv", {"H.264", "Sorenson H.263"}, {"MP3"}},
        {"mkv", {"H.264", "XviD"}, {"MP3"}},
        {"mov", {"H.264", "MPEG4", "XviD"}, {"MP3"}},
        {"mp4", {"H.264", "MPEG4", "XviD"}, {"MP3"}},
        {"mpg", {"MPEG-1 video", "MPEG-2 video"}, {"AC3"}},
        {"wmv", {"Media Video 7", "Media Video 8"}, {"MP3"}},
    };
    return lists;
}

const CodecLists* FindCodecLists(const QString& formatName)
{
    for (const CodecLists& lists : CodecListsByFormat())
        if (formatName == QLatin1String(lists.FormatName))
            return &lists;
    return nullptr;
}

// A known display name picks its encoder, anything else (such as Auto) the default; "Auto" for MP4
// falls back to libx264 and returns "H.264|libx264". An empty result means neither was usable.
QString ResolveCodec(const QVector<CodecEntry>& codecs, const QString& display, const QString& defaultEncoder)
{
    QString encoder;
    for (const CodecEntry& codec : codecs) {
        if (codec.Display == display) {
            encoder = codec.Encoder;
            break;
        }
    }
    if (encoder.isEmpty())
        encoder = defaultEncoder;
    if (encoder.isEmpty())
        return {};
    // Name the choice after the first row with that encoder, so an Auto
    // choice comes back with its display name.
    for (const CodecEntry& codec : codecs)
        if (codec.Encoder == encoder)
            return codec.Display + QLatin1Char('|') + codec.Encoder;
    return {};
}

// The language-pack entry stays first, so index 0 is Auto or Custom in every dialog list.
QStringList WithFirst(const QString& first, const QStringList& rest)
{
    QStringList list;
    list.reserve(rest.size() + 1);
    list << first << rest;
    return list;
}

// Round to nearest, halves to the even neighbour, independent of the
// floating-point environment's rounding mode.
double RoundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double rest = value - lower;
    if (rest > 0.5)
        return lower + 1.0;
    if (rest < 0.5)
        return lower;
    // Reached only for an exact half, where lower is checked for evenness.
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

// The first entry whose encoder name appears anywhere in the choice text wins, so "H.264|libx264"
// matches libx264.
int BitrateDivisor(const QString& videoChoice)
{
    static const struct {
        const char* Encoder;
        int Divisor;
    } divisors[] = {
        {"libx264", 6490}, {"libxvid", 4626}, {"mpeg4", 3594}, {"flv", 2920},
        {"wmv1", 4200}, {"wmv2", 4200}, {"mpeg1video", 4200}, {"mpeg2video", 4200},
    };
    for (const auto& entry : divisors)
        if (videoChoice.contains(QLatin1String(entry.Encoder)))
            return entry.Divisor;
    // Every choice the program builds names one of the encoders above; a
    // foreign text gets the generic divisor rather than a division by zero.
    return 4200;
}

} // namespace

// Extensions differ from the short names for mpg, which writes ".mpeg".
const QVector<OutputFormat>& OutputFormats()
{
    static const QVector<OutputFormat> formats = {
        {"avi", ".avi", "AVI - AVI Movie", "libxvid", "libmp3lame"},
        {"flv", ".flv", "FLV - Flash Video", "libx264", "libmp3lame"},
        {"mkv", ".mkv", "MKV - MKV Video", "libx264", "libmp3lame"},
        {"mov", ".mov", "MOV - QuickTime", "libx264", "libmp3lame"},
        {"mp4", ".mp4", "MP4 - MP4 Video", "libx264", "libmp3lame"},
        {"mpg", ".mpeg", "MPG - MPEG Movie", "mpeg1video", "ac3"},
        {"wmv", ".wmv", "WMV - Windows Media Video", "wmv2", "libmp3lame"},
    };
    return formats;
}

const OutputFormat* FindFormat(const QString& description)
{
    for (const OutputFormat& format : OutputFormats())
        if (format.Description == description)
            return &format;
    return nullptr;
}

QStringList FormatDescriptions()
{
    QStringList descriptions;
    for (const OutputFormat& format : OutputFormats())
        descriptions << format.Description;
    return descriptions;
}

// Must equal a Description in OutputFormats, otherwise ExtensionOf and the codec lookups return
// empty texts.
QString DefaultFormatDescription()
{
    return QStringLiteral("MP4 - MP4 Video");
}

const QVector<CodecEntry>& VideoCodecs()
{
    static const QVector<CodecEntry> codecs = {
        {"H.264", "libx264"},
        {"XviD", "libxvid"},
        {"MPEG4", "mpeg4"},
        {"Sorenson H.263", "flv"},
        {"Media Video 7", "wmv1"},
        {"Media Video 8", "wmv2"},
        {"MPEG-1 video", "mpeg1video"},
        {"MPEG-2 video", "mpeg2video"},
    };
    return codecs;
}

const QVector<CodecEntry>& AudioCodecs()
{
    static const QVector<CodecEntry> codecs = {
        {"AC3", "ac3"},
        {"MP3", "libmp3lame"},
    };
    return codecs;
}

QStringList VideoCodecList(const QString& formatName)
{
    const CodecLists* lists = FindCodecLists(formatName);
    return lists ? lists->Video : QStringList();
}

QStringList AudioCodecList(const QString& formatName)
{
    const CodecLists* lists = FindCodecLists(formatName);
    return lists ? lists->Audio : QStringList();
}

// 200 to 3000 in steps of 100, which makes 29 entries.
QStringList VideoBitrates()
{
    QStringList list;
    for (int kbps = 200; kbps <= 3000; kbps += 100)
        list << QString::number(kbps);
    return list;
}

QStringList FrameRates()
{
    return {"10", "12", "15", "20", "25", "30"};
}

QStringList FrameSizes()
{
    return {"320x240", "352x288", "400x240", "400x300", "480x272", "480x320", "480x360",
            "512x288", "512x384", "576x432", "640x360", "640x480", "720x480", "720x576",
            "800x480", "800x600", "960x540", "960x640", "1024x768", "1280x720"};
}

QStringList AudioBitrates()
{
    return {"16", "32", "48", "64", "96", "128", "160", "192", "320"};
}

QStringList SampleRates()
{
    return {"8000", "11025", "22050", "44100"};
}

QStringList ChannelNames()
{
    return {"Mono", "Stereo"};
}

// Messages() is read on every call, so a language change shows up in the next list built.
QStringList VideoBitrateList() { return WithFirst(Messages().MS_Auto, VideoBitrates()); }
QStringList FrameRateList() { return WithFirst(Messages().MS_Auto, FrameRates()); }
QStringList FrameSizeList() { return WithFirst(Messages().MS_Custom, FrameSizes()); }
QStringList AudioBitrateList() { return WithFirst(Messages().MS_Auto, AudioBitrates()); }
QStringList SampleRateList() { return WithFirst(Messages().MS_Auto, SampleRates()); }
QStringList ChannelList() { return WithFirst(Messages().MS_Auto, ChannelNames()); }

QString ExtensionOf(const QString& description)
{
    const OutputFormat* format = FindFormat(description);
    return format ? format->Extension : QString();
}

QString ResolveVideoCodec(const QString& description, const QString& display)
{
    const OutputFormat* format = FindFormat(description);
    return ResolveCodec(VideoCodecs(), display, format ? format->DefaultVideoEncoder : QString());
}

QString ResolveAudioCodec(const QString& description, const QString& display)
{
    const OutputFormat* format = FindFormat(description);
    return ResolveCodec(AudioCodecs(), display, format ? format->DefaultAudioEncoder : QString());
}

// 320x240 at 30 with libx264: 76800*30*0.8/6490 rounds to 284, capped at 1000 because 76800 is not
// above 320*240. 1280x720 at 30 gives 3408 before the cap of 3000.
QString AutoVideoBitrate(int width, int height, int frameRate, const QString& videoChoice)
{
    // The pixel rate is exact in 64 bits; only the scaling is floating point.
    const std::int64_t pixels = std::int64_t(width) * height;
    const std::int64_t pixelRate = pixels * frameRate;
    double kbps = RoundHalfEven(double(pixelRate) * 0.8 / BitrateDivisor(videoChoice));
    const double cap = pixels > 320 * 240 ? 3000.0 : 1000.0;
    if (kbps > cap)
        kbps = cap;
    // The value is already whole after rounding, so the conversion drops nothing.
    return QString::number(std::int64_t(kbps));
}

QString AutoAudioBitrate(const QString&)
{
    return QStringLiteral("64");
}

QString AutoSampleRate(const QString&)
{
    return QStringLiteral("44100");
}

QString ChoiceDisplay(const QString& choice)
{
    const qsizetype bar = choice.indexOf(QLatin1Char('|'));
    return bar < 0 ? choice : choice.left(bar);
}

QString ChoiceEncoder(const QString& choice)
{
    const qsizetype bar = choice.indexOf(QLatin1Char('|'));
    return bar < 0 ? choice : choice.mid(bar + 1);
}

// Splits at the first lower-case 'x'; "640x" gives 640x0 and "x480" gives 0x480 because an empty
// part fails toInt.
QSize ParseFrameSize(const QString& text)
{
    const qsizetype x = text.indexOf(QLatin1Char('x'));
    if (x < 0)
        return QSize(0, 0);
    bool ok = false;
    int width = text.left(x).toInt(&ok, 10);
    if (!ok)
        width = 0;
    int height = text.mid(x + 1).toInt(&ok, 10);
    if (!ok)
        height = 0;
    return QSize(width, height);
}

} // namespace core
