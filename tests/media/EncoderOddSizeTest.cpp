// A source whose frame size the encoder cannot take (641x361 with 4:2:0
// chroma) is scaled to the nearest size below that it can, in every output
// format of the catalogue with every video codec the format offers.
#include "EncoderTestKit.h"

#include "core/FormatCatalogue.h"
#include "media/FrameSizeFit.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enctest;
using media::FitFrameSize;
using media::FrameSize;
using testsupport::ffprobe;
using testsupport::fixture;
using testsupport::probeStream;

namespace {

// The option string of a re-encode with the frame size on Auto (no -s).
QString autoSizeOptions(const QString& videoEncoder, const QString& audioEncoder)
{
    QString options = QStringLiteral(" -c:v %1 -b:v 800k -r 25 -ar 44100 -b:a 64k -c:a %2 -ac 2")
                          .arg(videoEncoder, audioEncoder);
    if (videoEncoder == QLatin1String("libx264"))
        options += " -threads 2 -pix_fmt yuv420p";
    return options;
}

void expectEvenSizeWritten(const QString& out)
{
    const QJsonObject v = probeStream(ffprobe(out), "video");
    EXPECT_EQ(v.value("width").toInt(), 640);
    EXPECT_EQ(v.value("height").toInt(), 360);
    // Square pixels stay square: the picture is not stretched to make up the lost pixel.
    const QString sar = v.value("sample_aspect_ratio").toString();
    EXPECT_TRUE(sar.isEmpty() || sar == "1:1" || sar == "0:1") << sar.toStdString();
    EXPECT_EQ(countVideoFrames(out), 25);
    QString log;
    EXPECT_TRUE(decodesCleanly(out, &log)) << log.toStdString();
}

} // namespace

TEST(EncoderOddSize, EveryFormatAndCodecScalesToAnEvenSize)
{
    const QString source = fixture("enc_odd_641x361_25fps_1s.mkv");
    for (const core::OutputFormat& format : core::OutputFormats()) {
        for (const QString& display : core::VideoCodecList(format.Name)) {
            const QString encoder = core::ResolveVideoCodec(format.Description, display).section('|', 1);
            SCOPED_TRACE((format.Name + " " + encoder).toStdString());
            QTemporaryDir dir;
            const QString out = dir.filePath("out" + format.Extension);
            media::TFFEncoder enc;
            const QString error = addTask(enc, source, " -ss 0", out, autoSizeOptions(encoder, format.DefaultAudioEncoder));
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            const RunLog run = runToEnd(enc);
            ASSERT_EQ(run.Terminates.size(), 2u);
            ASSERT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
            expectEvenSizeWritten(out);
        }
    }
}

TEST(EncoderOddSize, AnOddSizeAskedForIsRoundedToo)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.mp4");
    media::TFFEncoder enc;
    const QString error = addTask(enc, fixture("enc_odd_641x361_25fps_1s.mkv"), " -ss 0", out,
                                  autoSizeOptions("libx264", "libmp3lame") + " -s 641x361");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const RunLog run = runToEnd(enc);
    ASSERT_EQ(run.Terminates.size(), 2u);
    ASSERT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
    expectEvenSizeWritten(out);
}

TEST(FrameSizeFit, RoundsDownKeepingTheShapeWithinAPixel)
{
    struct Case {
        int W, H, StepX, StepY, OutW, OutH;
    } cases[] = {
        {641, 361, 2, 2, 640, 360},
        {361, 641, 2, 2, 360, 640},
        {640, 360, 2, 2, 640, 360},
        {361, 640, 2, 2, 360, 640},
        {1279, 719, 2, 2, 1278, 718},
        {641, 361, 2, 1, 640, 361},
        {1, 1, 2, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        const FrameSize got = FitFrameSize(c.W, c.H, c.StepX, c.StepY);
        EXPECT_EQ(got.Width, c.OutW);
        EXPECT_EQ(got.Height, c.OutH);
    }
    // Coarse steps: multiples, never larger, shape as near as the steps allow.
    for (const auto& [w, h] : {std::pair{721, 405}, std::pair{1917, 1079}, std::pair{405, 721}}) {
        const FrameSize got = FitFrameSize(w, h, 16, 16);
        EXPECT_EQ(got.Width % 16, 0);
        EXPECT_EQ(got.Height % 16, 0);
        EXPECT_LE(got.Width, w);
        EXPECT_LE(got.Height, h);
        EXPECT_NEAR(double(got.Width) / got.Height, double(w) / h, 0.04);
    }
}
