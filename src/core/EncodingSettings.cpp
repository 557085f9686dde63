/*
 * Builds and describes the re-encoding settings record from the format catalogue's lookups and
 * Auto rules.
 */
#include "core/EncodingSettings.h"

#include "core/FormatCatalogue.h"

namespace core {

EncodingSettings DefaultEncodingSettings()
{
    // Codecs are resolved from an empty display name, which makes the format's default encoders
    // the choices.
    EncodingSettings settings;
    settings.Format = DefaultFormatDescription();
    settings.Extension = ExtensionOf(settings.Format);
    settings.VideoCodec = ResolveVideoCodec(settings.Format, QString());
    settings.AudioCodec = ResolveAudioCodec(settings.Format, QString());
    settings.AudioBitrate = AutoAudioBitrate(settings.Format);
    settings.SampleRate = AutoSampleRate(settings.Format);
    settings.Channels = QStringLiteral("2");
    return settings;
}

void AdaptToSource(EncodingSettings& settings, int width, int height, int frameRate)
{
    // AdaptToSource must follow any change of VideoCodec, since the bitrate depends on it; 640x480
    // at 25 with H.264 gives 947.
    settings.FrameRate = QString::number(frameRate);
    settings.VideoBitrate = AutoVideoBitrate(width, height, frameRate, settings.VideoCodec);
    settings.FrameSize = QStringLiteral("%1x%2").arg(width).arg(height);
}

QString VideoSummary(const EncodingSettings& settings)
{
    // FrameSize is shown as stored, so before AdaptToSource the summary holds empty fields between
    // its dashes.
    return ChoiceDisplay(settings.VideoCodec) + QLatin1String(" - ") + settings.FrameSize + QLatin1String(" - ")
        + settings.FrameRate + QLatin1String("fps - ") + settings.VideoBitrate + QLatin1String("Kbps");
}

QString AudioSummary(const EncodingSettings& settings)
{
    QString summary = ChoiceDisplay(settings.AudioCodec) + QLatin1String(" - ") + settings.AudioBitrate
        + QLatin1String("Kbps - ") + settings.SampleRate + QLatin1String("Hz - ");
    // A channel text other than "1" or "2" leaves the summary ending with " - ".
    if (settings.Channels == QLatin1String("1"))
        summary += QLatin1String("Mono");
    else if (settings.Channels == QLatin1String("2"))
        summary += QLatin1String("Stereo");
    return summary;
}

} // namespace core
