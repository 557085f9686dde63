// Stream copy into the container of the source's kind: every extension the
// open dialog lists cuts by copy (and by re-encode), keeping its extension
// where a muxer of that kind exists and going to Matroska where none can take
// the streams; audio a container cannot take as copied is split or re-encoded
// rather than failing the cut.
#include "EncoderTestKit.h"

#include "support/TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace enctest;
using testsupport::ffprobe;
using testsupport::fixture;
using testsupport::probeDuration;
using testsupport::probeStream;

namespace {

struct ContainerCase {
    const char* Source;       // fixture (gen_remux.sh)
    const char* Written;      // format_name ffprobe reports for the copy
    const char* Extension;    // of the copy
    bool Audio;               // the source has sound
    bool Noted;               // the task says it wrote another container
    bool Copied = true;       // fast cut applies (see kRealMedia)
};

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.Source; }

const ContainerCase kCases[] = {
    {"rmx.3gp", "mov,mp4,m4a,3gp,3g2,mj2", "3gp", true, false},
    {"rmx.asf", "asf", "asf", true, false},
    {"rmx.avi", "avi", "avi", true, false},
    {"rmx.avm", "matroska,webm", "mkv", false, true},
    {"rmx.avs", "avi", "avs", true, false},
    {"rmx.dat", "mpeg", "dat", true, false},
    {"rmx.flv", "flv", "flv", true, false},
    {"rmx.mkv", "matroska,webm", "mkv", true, false},
    {"rmx.mov", "mov,mp4,m4a,3gp,3g2,mj2", "mov", true, false},
    {"rmx.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "mp4", true, false},
    {"rmx.mpeg", "mpeg", "mpeg", true, false},
    {"rmx.mpg", "mpeg", "mpg", true, false},
    {"rmx.ogm", "ogg", "ogm", true, false},
    // RealMedia written by stream copy does not decode (FFmpeg's muxer), so
    // the cut options offer only re-encoding for it.
    {"rmx.rm", "rm", "rm", true, false, false},
    {"rmx.rmvb", "rm", "rmvb", true, false, false},
    {"rmx.tp", "mpegts", "tp", true, false},
    {"rmx.ts", "mpegts", "ts", true, false},
    {"rmx.vob", "mpeg", "vob", true, false},
    {"rmx.wmv", "asf", "wmv", true, false},
    {"rmx_h264.webm", "matroska,webm", "mkv", true, true},
};

int streamsOf(const QJsonObject& probe, const QString& type)
{
    int n = 0;
    for (const QJsonValue& s : probe.value(QStringLiteral("streams")).toArray())
        n += s.toObject().value(QStringLiteral("codec_type")).toString() == type;
    return n;
}

// Decoded video frames of the first video stream, -1 on failure.
int videoFrames(const QString& file)
{
    const auto r = testsupport::runProcess(QStringLiteral("ffprobe"),
        {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames",
         "-of", "default=nw=1:nk=1", file});
    bool ok = false;
    const int n = r.out.trimmed().split('\n').value(0).trimmed().toInt(&ok);  // MPEG-TS lists it twice
    return ok ? n : -1;
}

class RemuxContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(RemuxContainer, CopyKeepsTheKindAndReencodeReads)
{
    const ContainerCase& c = GetParam();
    QTemporaryDir dir;
    const QString source = fixture(c.Source);
    const QString asked = dir.filePath(QStringLiteral("clip.") + QFileInfo(source).suffix());

    if (c.Copied) {
        media::TFFEncoder encoder;
        encoder.SetProgressInterval(0);
        ASSERT_EQ(addTask(encoder, source, " -ss 0.5", asked, " -c copy -t 1"), QString());
        const QString written = encoder.GetOutputOptions(0).FileName;
        EXPECT_EQ(QFileInfo(written).suffix(), QString::fromLatin1(c.Extension));
        EXPECT_EQ(encoder.CopyFileName(0, asked), written);
        const RunLog run = runToEnd(encoder);
        ASSERT_FALSE(run.TimedOut);
        ASSERT_EQ(run.Terminates.size(), 2u);
        EXPECT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
        EXPECT_EQ(!run.Terminates[0].Notes.isEmpty(), c.Noted) << run.Terminates[0].Notes.join('\n').toStdString();
        if (c.Noted)
            EXPECT_FALSE(QFileInfo::exists(asked));

        const QJsonObject probe = ffprobe(written);
        EXPECT_EQ(probe.value("format").toObject().value("format_name").toString(), QString::fromLatin1(c.Written));
        EXPECT_EQ(streamsOf(probe, "video"), 1);
        EXPECT_EQ(streamsOf(probe, "audio"), c.Audio ? 1 : 0);
        EXPECT_GT(videoFrames(written), 24);  // keyframe at or before 0.5 s, then 1 s of 25 fps
        if (c.Audio)
            EXPECT_GT(decodedAudioSeconds(written), 0.8);
        QString log;
        EXPECT_TRUE(decodesCleanly(written, &log)) << log.toStdString();
    }

    // The same source re-encoded.
    media::TFFEncoder recode;
    const QString mp4 = dir.filePath(QStringLiteral("recoded.mp4"));
    ASSERT_EQ(addTask(recode, source, " -ss 0.5", mp4, " -c:v mpeg4 -c:a aac -t 1"), QString());
    const RunLog again = runToEnd(recode);
    ASSERT_EQ(again.Terminates.size(), 2u);
    EXPECT_TRUE(again.Terminates[0].Completed) << again.Terminates[0].ErrorMessage.toStdString();
    const QJsonObject p2 = ffprobe(mp4);
    EXPECT_EQ(streamsOf(p2, "video"), 1);
    EXPECT_EQ(streamsOf(p2, "audio"), c.Audio ? 1 : 0);
    EXPECT_NEAR(probeDuration(p2), 1.0, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Extensions, RemuxContainer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ContainerCase>& info) {
                             std::string n = info.param.Source;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// A phone's 3GP stores several AMR frames per packet, which the 3GP muxer
// refuses ("input is not a single packet"): the copy splits them.
TEST(RemuxAudio, SeveralAmrFramesPerPacketAreSplit)
{
    const QString source = testsupport::sharedMedia("3gp_h263_amrnb_coremedia.3gp");
    if (source.isEmpty())
        GTEST_SKIP() << "no shared media";
    QTemporaryDir dir;
    const QString out = dir.filePath("phone.3gp");
    media::TFFEncoder encoder;
    ASSERT_EQ(addTask(encoder, source, " -ss 1", out, " -c copy -t 2"), QString());
    const RunLog run = runToEnd(encoder);
    ASSERT_EQ(run.Terminates.size(), 2u);
    ASSERT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
    const QJsonObject probe = ffprobe(out);
    EXPECT_EQ(probeStream(probe, "audio").value("codec_name").toString(), "amr_nb");
    EXPECT_EQ(probeStream(probe, "video").value("codec_name").toString(), "h263");
    // From the keyframe at or before 1 s to 3 s, sound as long as the picture.
    const double seconds = decodedAudioSeconds(out);
    EXPECT_GT(seconds, 1.9);
    EXPECT_NEAR(seconds, probeStream(probe, "video").value("duration").toString().toDouble(), 0.2);
    QString log;
    EXPECT_TRUE(decodesCleanly(out, &log)) << log.toStdString();
}

// Audio that neither the name's container nor Matroska takes as copied is
// re-encoded; the video is still copied and the task says so.
TEST(RemuxAudio, AudioNoContainerTakesIsReencodedVideoCopied)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("clip.mp4");
    media::TFFEncoder encoder;
    ASSERT_EQ(addTask(encoder, fixture("rmx_imaqt.mp4"), " -ss 0.5", out, " -c copy -t 1"), QString());
    EXPECT_EQ(encoder.GetOutputOptions(0).FileName, out);
    const RunLog run = runToEnd(encoder);
    ASSERT_EQ(run.Terminates.size(), 2u);
    ASSERT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
    ASSERT_EQ(run.Terminates[0].Notes.size(), 1);
    EXPECT_TRUE(run.Terminates[0].Notes[0].contains("adpcm_ima_qt")) << run.Terminates[0].Notes[0].toStdString();
    const QJsonObject probe = ffprobe(out);
    EXPECT_EQ(probeStream(probe, "video").value("codec_name").toString(), "h264");
    EXPECT_EQ(probeStream(probe, "audio").value("codec_name").toString(), "aac");
    EXPECT_NEAR(decodedAudioSeconds(out), 1.0, 0.15);
    QString log;
    EXPECT_TRUE(decodesCleanly(out, &log)) << log.toStdString();
}

} // namespace
