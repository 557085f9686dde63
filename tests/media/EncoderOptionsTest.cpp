// The option strings the jobs write, parsed with the command line's meaning,
// and what each option does to the file written.
#include "EncoderTestKit.h"

#include "media/EncoderOptions.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enctest;
using testsupport::ffprobe;
using testsupport::fixture;
using testsupport::probeStream;

namespace {

// Times come out in microseconds: " -ss 20" gives 20000000 and " -ss 12.5" gives 12500000. The
// same settings object is parsed again and again, and values from an earlier string do not
// survive: after "-f ffjoin" Seek is empty.
TEST(EncoderOptions, ParsesTheCutJobsStrings)
{
    media::InputSettings in;
    ASSERT_EQ(media::ParseInputOptions(" -ss 20", in), "");
    EXPECT_EQ(in.Seek.value(), 20000000);
    ASSERT_EQ(media::ParseInputOptions(" -ss 12.5", in), "");
    EXPECT_EQ(in.Seek.value(), 12500000);
    ASSERT_EQ(media::ParseInputOptions("-f ffjoin", in), "");
    EXPECT_EQ(in.Format, "ffjoin");
    EXPECT_FALSE(in.Seek.has_value());

    media::OutputSettings o;
    ASSERT_EQ(media::ParseOutputOptions(" -c copy -t 30", o), "");
    EXPECT_TRUE(o.CopyAll);
    EXPECT_EQ(o.Duration.value(), 30000000);

    // Bitrates take a k suffix for thousands (947k is 947000). -ss 0.48 becomes 480000
    // microseconds, the frame rate is an AVRational compared with av_cmp_q, and -pix_fmt becomes
    // the FFmpeg pixel-format value.
    ASSERT_EQ(media::ParseOutputOptions(
                  " -c:v libx264 -b:v 947k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -threads 4"
                  " -pix_fmt yuv420p -ss 0.48 -t 30", o), "");
    EXPECT_FALSE(o.CopyAll);
    EXPECT_EQ(o.VideoCodec, "libx264");
    EXPECT_EQ(o.VideoBitrate.value(), 947000);
    EXPECT_EQ(av_cmp_q(o.FrameRate.value(), AVRational{25, 1}), 0);
    EXPECT_EQ(o.SampleRate.value(), 44100);
    EXPECT_EQ(o.AudioBitrate.value(), 64000);
    EXPECT_EQ(o.AudioCodec, "libmp3lame");
    EXPECT_EQ(o.Channels.value(), 2);
    EXPECT_EQ(o.Threads.value(), 4);
    EXPECT_EQ(o.PixelFormat, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(o.Seek.value(), 480000);
    EXPECT_EQ(o.Duration.value(), 30000000);

    // -s is split at the x into width and height. Duration is empty because this string has no -t,
    // though the previous one set it.
    ASSERT_EQ(media::ParseOutputOptions(" -c:v mpeg4 -s 1280x720 -c:a ac3", o), "");
    EXPECT_EQ(o.Width.value(), 1280);
    EXPECT_EQ(o.Height.value(), 720);
    EXPECT_FALSE(o.Duration.has_value());
}

// Each refusal must contain the text in Named. Where there is a bad value it is named, even one
// starting with a dash such as "-3" or "-64k". Otherwise the option is named: for a zero count, a
// missing value, an option not taken at all, or -c copy beside a codec.
TEST(EncoderOptions, RefusalsNameTheOptionOrValue)
{
    struct Case {
        bool Input;
        const char* Text;
        const char* Named;
    };
    // Encoders of the wrong kind are refused too (an audio encoder for -c:v, a video one for
    // -c:a), and -c takes only copy.
    const Case cases[] = {
        {true, " -ss abc", "abc"},
        {true, " -ss -3", "-3"},
        {true, " -vf scale=1:1", "-vf"},
        {true, " -ss", "-ss"},
        {false, " -c:v nosuchcodec", "nosuchcodec"},
        {false, " -c:v libmp3lame", "libmp3lame"},
        {false, " -c:a libx264", "libx264"},
        {false, " -b:v fast", "fast"},
        {false, " -b:a -64k", "-64k"},
        {false, " -r 0", "-r"},
        {false, " -s 640x", "640x"},
        {false, " -ar 44.1k", "44.1k"},
        {false, " -ac 0", "-ac"},
        {false, " -threads many", "many"},
        {false, " -pix_fmt yuv999p", "yuv999p"},
        {false, " -t 0", "-t"},
        {false, " -c mpeg4", "mpeg4"},
        {false, " -c copy -c:v libx264", "-c copy"},
        {false, " -vn", "-vn"},
        {false, " -t", "-t"},
    };
    for (const Case& c : cases) {
        std::string error;
        if (c.Input) {
            media::InputSettings s;
            error = media::ParseInputOptions(c.Text, s);
        } else {
            media::OutputSettings s;
            error = media::ParseOutputOptions(c.Text, s);
        }
        // error is a std::string here, empty on success, unlike the QString from addTask.
        EXPECT_NE(error.find(c.Named), std::string::npos) << c.Text << " -> \"" << error << "\"";
    }
}

// Re-encodes 1 s of the matrix clip with the given options and returns ffprobe's view.
QJsonObject encodeWith(const QTemporaryDir& dir, const QString& name, const QString& options)
{
    // Checks here use EXPECT because gtest's ASSERT macros can only return from a void function. A
    // failed encode still returns ffprobe's view of whatever was written.
    media::TFFEncoder encoder;
    const QString out = dir.filePath(name);
    // The appended -t 1 keeps every output to 1 s of the 2 s clip.
    const QString error = addTask(encoder, fixture("enc_matrix_320x240_25fps_2s.mp4"), "", out, options + " -t 1");
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const RunLog run = runToEnd(encoder);
    // The empty check comes first, so Terminates[0] is never read when no event came.
    EXPECT_TRUE(!run.Terminates.empty() && run.Terminates[0].Completed)
        << (run.Terminates.empty() ? "" : run.Terminates[0].ErrorMessage.toStdString());
    return ffprobe(out);
}

// Each row re-encodes to its own .mkv (o0.mkv, o1.mkv, ...) and reads one field of one stream back
// through ffprobe. The last row shows that a thread count leaves the pixel format as asked.
TEST(EncoderOptions, EachOptionChangesWhatItSays)
{
    QTemporaryDir dir;
    struct Case {
        const char* Options;
        const char* Type;
        const char* Field;
        QVariant Expected;
    };
    const Case cases[] = {
        {" -c:v mpeg4 -c:a ac3", "video", "codec_name", "mpeg4"},
        {" -c:v mpeg4 -c:a ac3", "audio", "codec_name", "ac3"},
        {" -c:v libx264 -s 160x96", "video", "width", 160},
        {" -c:v libx264 -s 160x96", "video", "height", 96},
        {" -c:v libx264 -ar 22050", "audio", "sample_rate", "22050"},
        {" -c:v libx264 -ac 1", "audio", "channels", 1},
        {" -c:v libx264 -pix_fmt yuv444p", "video", "pix_fmt", "yuv444p"},
        {" -c:v libx264 -threads 1 -pix_fmt yuv420p", "video", "pix_fmt", "yuv420p"},
    };
    int i = 0;
    for (const Case& c : cases) {
        const QJsonObject s = probeStream(encodeWith(dir, QStringLiteral("o%1.mkv").arg(i++), c.Options), c.Type);
        EXPECT_EQ(s.value(c.Field).toVariant(), c.Expected) << c.Options << " " << c.Field;
    }
}

// At -r 10 for 1 s there are 10 frames. With -r 25 and an output seek of 0.5 s, 1 s still fits in
// the 2 s clip (0.5 + 1 = 1.5), so there are 25 frames.
TEST(EncoderOptions, FrameRateAndDurationSetTheFrameCount)
{
    QTemporaryDir dir;
    encodeWith(dir, "r10.mp4", " -c:v libx264 -r 10");
    EXPECT_EQ(countVideoFrames(dir.filePath("r10.mp4")), 10);
    encodeWith(dir, "r25.mp4", " -c:v libx264 -r 25 -ss 0.5");
    EXPECT_EQ(countVideoFrames(dir.filePath("r25.mp4")), 25);
}

// Video 100k against 1500k and audio 32k against 192k: the high file must be more than twice the
// low one, and each mp3 stream must report exactly the audio rate asked.
TEST(EncoderOptions, BitratesSteerTheStreamSizes)
{
    QTemporaryDir dir;
    encodeWith(dir, "low.avi", " -c:v mpeg4 -b:v 100k -c:a libmp3lame -b:a 32k");
    encodeWith(dir, "high.avi", " -c:v mpeg4 -b:v 1500k -c:a libmp3lame -b:a 192k");
    const QJsonObject low = ffprobe(dir.filePath("low.avi")), high = ffprobe(dir.filePath("high.avi"));
    EXPECT_LT(QFileInfo(dir.filePath("low.avi")).size() * 2, QFileInfo(dir.filePath("high.avi")).size());
    EXPECT_EQ(probeStream(low, "audio").value("bit_rate").toString(), "32000");
    EXPECT_EQ(probeStream(high, "audio").value("bit_rate").toString(), "192000");
}

// AddTask returns the new task's index or a negative value, and failed adds add nothing, so one
// task is left. The mov demuxer reads the MP4, the avi one cannot, and an unknown name is refused
// with that name in LastErrorMessage.
TEST(EncoderOptions, InputFormatIsForcedOrRefused)
{
    QTemporaryDir dir;
    media::TFFEncoder encoder;
    media::TInputOptions in;
    in.Options = " -f mov";
    EXPECT_EQ(encoder.AddTask(fixture("enc_matrix_320x240_25fps_2s.mp4"), in), 0);
    in.Options = " -f avi";  // the wrong demuxer cannot read an MP4
    EXPECT_LT(encoder.AddTask(fixture("enc_matrix_320x240_25fps_2s.mp4"), in), 0);
    in.Options = " -f nosuchformat";
    EXPECT_LT(encoder.AddTask(fixture("enc_matrix_320x240_25fps_2s.mp4"), in), 0);
    EXPECT_TRUE(encoder.LastErrorMessage().contains("nosuchformat")) << encoder.LastErrorMessage().toStdString();
    EXPECT_EQ(encoder.TaskCount(), 1);
}

} // namespace
