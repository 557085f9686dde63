// Smart cut ("-c smart") on long-GOP sources whose pictures show their own
// frame number: the clip starts at the exact picture, every picture decodes,
// the length is right, sound starts with the picture, and the part after the
// first keyframe is really copied.
#include "EncoderTestKit.h"

#include "media/EncoderOptions.h"
#include "media/JoinCheck.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace enctest;
using testsupport::ffprobe;
using testsupport::fixture;
using testsupport::probeStream;
using testsupport::runProcess;

namespace {

struct Picture {
    double Time = 0;  // seconds, the stream's own time stamps
    int Number = 0;   // the source frame it shows
};

// Every decoded picture of the count fixtures: its time and the frame number
// it shows (left half grey 16 + 8 * (n mod 25), right half 16 + 8 * (n div 25)).
std::vector<Picture> pictures(const QString& file)
{
    auto half = [&file](int left) {
        const auto r = runProcess(QStringLiteral("ffprobe"),
            {"-v", "error", "-f", "lavfi", "-i",
             QStringLiteral("movie='%1',crop=64:96:%2:0,signalstats").arg(file).arg(left), "-show_entries",
             "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
        std::vector<std::pair<double, double>> values;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
            values.emplace_back(line.section(',', 0, 0).toDouble(), line.section(',', 1, 1).toDouble());
        return values;
    };
    const auto low = half(0), high = half(64);
    std::vector<Picture> result;
    for (size_t i = 0; i < std::min(low.size(), high.size()); ++i)
        result.push_back({low[i].first, 25 * int(std::lround((high[i].second - 16) / 8))
                                            + int(std::lround((low[i].second - 16) / 8))});
    return result;
}

std::vector<int> frameNumbers(const QString& file)
{
    std::vector<int> numbers;
    for (const Picture& p : pictures(file))
        numbers.push_back(p.Number);
    return numbers;
}

double containerStart(const QString& file)
{
    return ffprobe(file).value("format").toObject().value("start_time").toString().toDouble();
}

// The source picture on screen at a time of the clip's time line (seconds
// from the container's start), as a player shows it.
int frameAt(const QString& source, double seconds)
{
    const double origin = containerStart(source);
    int shown = -1;
    for (const Picture& p : pictures(source))
        if (p.Time - origin <= seconds + 0.001)
            shown = p.Number;
    return shown;
}

// When the source shows a frame, in seconds from the container's start.
double timeOf(const QString& source, int number)
{
    for (const Picture& p : pictures(source))
        if (p.Number == number)
            return p.Time - containerStart(source);
    return -1;
}

// PSNR in dB of the clip's first picture against one picture of the source
// (its index in showing order), from ffmpeg's psnr filter; "inf" gives a
// large number, a failed comparison -1.
double firstPicturePsnr(const QString& clip, const QString& source, int sourceFrame)
{
    const auto r = runProcess(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-nostdin", "-i", clip, "-i", source, "-filter_complex",
         QStringLiteral("[0:v]trim=end_frame=1,setpts=PTS-STARTPTS[a];"
                        "[1:v]select=eq(n\\,%1),setpts=PTS-STARTPTS[b];[a][b]psnr")
             .arg(sourceFrame),
         "-f", "null", "-"});
    const int at = r.err.lastIndexOf(QStringLiteral("average:"));
    if (at < 0)
        return -1;
    const QString value = r.err.mid(at + 8).section(' ', 0, 0);
    return value == QLatin1String("inf") ? 1000 : value.toDouble();
}

// The clip's first picture is the source's picture number `number`, compared
// as pictures: near-identical to it, and less like its neighbours.
void expectFirstPictureIs(const QString& clip, const QString& source, int number)
{
    const double same = firstPicturePsnr(clip, source, number);
    EXPECT_GE(same, 45.0) << "against source picture " << number;
    for (int other : {number - 1, number + 1}) {
        if (other >= 0)
            EXPECT_LT(firstPicturePsnr(clip, source, other), same - 2) << "against source picture " << other;
    }
}

double startTime(const QJsonObject& probe, const char* type)
{
    return probeStream(probe, type).value("start_time").toString().toDouble();
}

// MD5 of every video packet, as ffmpeg copies them out.
QStringList packetHashes(const QString& file)
{
    const auto r = runProcess(QStringLiteral("ffmpeg"),
        {"-v", "error", "-i", file, "-map", "0:v:0", "-c", "copy", "-f", "framemd5", "-"});
    QStringList hashes;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#'))
            hashes << line.section(',', 5, 5).trimmed();
    return hashes;
}

struct Written {
    media::TTerminateInfo End;
    QString File;
};

Written smartCut(const QTemporaryDir& dir, const QString& source, const QString& extension, const QString& start,
                 const QString& length)
{
    media::TFFEncoder encoder;
    const QString out = dir.filePath("clip" + extension);
    const QString error = addTask(encoder, source, " -ss " + start, out, " -c smart -t " + length);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const RunLog run = runToEnd(encoder);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_EQ(run.Terminates.size(), 2u);
    Written w{run.Terminates.empty() ? media::TTerminateInfo() : run.Terminates[0], out};
    EXPECT_TRUE(w.End.Completed) << w.End.ErrorMessage.toStdString();
    return w;
}

struct SmartCase {
    const char* Name;
    const char* Source;
    const char* Extension;
};

class SmartCut : public ::testing::TestWithParam<SmartCase> {};

} // namespace

// Start at frame 309 (keyframes at 250 and 500), end before frame 535, in
// the middle of a group of B-frames: re-encoded head, copied middle, and a
// re-encoded end for the pictures that lean on frames past the end.
TEST_P(SmartCut, StartsAtTheExactPictureAndCopiesAfterTheKeyframe)
{
    const SmartCase c = GetParam();
    QTemporaryDir dir;
    const QString source = fixture(c.Source);
    const Written w = smartCut(dir, source, c.Extension, "12.36", "9.04");
    EXPECT_TRUE(w.End.Notes.isEmpty()) << "fell back: " << w.End.Notes.join("; ").toStdString();

    const std::vector<int> numbers = frameNumbers(w.File);
    ASSERT_FALSE(numbers.empty());
    const int first = frameAt(source, 12.36);
    EXPECT_EQ(numbers.front(), first);
    EXPECT_GE(first, 308);
    expectFirstPictureIs(w.File, source, first);
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "picture " << i;
    EXPECT_NEAR(double(numbers.size()), 226.0, 1.0);  // 9.04 s at 25 frames/s
    QString log;
    EXPECT_TRUE(decodesCleanly(w.File, &log)) << log.toStdString();

    const QJsonObject probe = ffprobe(w.File);
    EXPECT_NEAR(startTime(probe, "audio"), startTime(probe, "video"), 0.030);
    EXPECT_NEAR(decodedAudioSeconds(w.File), 9.04, 0.05);

    // Everything from the keyframe at 20 s up to the re-encoded end is the
    // source's own packets.
    const QStringList out = packetHashes(w.File);
    const QStringList sourceHashes = packetHashes(source);
    const QSet<QString> in(sourceHashes.begin(), sourceHashes.end());
    int copied = 0;
    for (const QString& h : out)
        copied += in.contains(h);
    EXPECT_GE(copied, 30) << "of " << out.size() << " packets";
    EXPECT_LE(copied, 34);
}

// A start on the keyframe at 10 s is a plain copy; an end before the next
// keyframe makes the clip all re-encoded, still exact.
TEST_P(SmartCut, KeyframeStartCopiesAndAShortClipIsExact)
{
    const SmartCase c = GetParam();
    const QString source = fixture(c.Source);
    {
        QTemporaryDir dir;
        const double key = timeOf(source, 250);
        ASSERT_GT(key, 9.9);
        const Written w = smartCut(dir, source, c.Extension, QString::number(key, 'f', 6), "2");
        EXPECT_TRUE(w.End.Notes.isEmpty()) << w.End.Notes.join("; ").toStdString();
        const std::vector<int> numbers = frameNumbers(w.File);
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.front(), 250);
        // Nothing re-encoded: the pictures are the source's own packets (the
        // transport stream muxer may rewrite the headers of the first two).
        const QStringList sourceHashes = packetHashes(source);
        const QSet<QString> in(sourceHashes.begin(), sourceHashes.end());
        const QStringList out = packetHashes(w.File);
        int own = 0;
        for (const QString& h : out)
            own += in.contains(h);
        EXPECT_GE(own, int(out.size()) - 2) << "of " << out.size();
        EXPECT_TRUE(decodesCleanly(w.File));
    }
    {
        QTemporaryDir dir;
        const Written w = smartCut(dir, source, c.Extension, "3.2", "1.6");
        EXPECT_TRUE(w.End.Notes.isEmpty()) << w.End.Notes.join("; ").toStdString();
        const std::vector<int> numbers = frameNumbers(w.File);
        ASSERT_NEAR(double(numbers.size()), 40.0, 1.0);  // 1.6 s within one picture
        EXPECT_EQ(numbers.front(), frameAt(source, 3.2));
        expectFirstPictureIs(w.File, source, numbers.front());
        EXPECT_EQ(numbers.back(), numbers.front() + int(numbers.size()) - 1);
        EXPECT_TRUE(decodesCleanly(w.File));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, SmartCut,
    ::testing::Values(SmartCase{"H264Mp4", "smart_h264_count_25fps_24s_gop10s.mp4", ".mp4"},
                      SmartCase{"H264Mkv", "smart_h264_count_25fps_24s_gop10s.mkv", ".mkv"},
                      SmartCase{"H264Ts", "smart_h264_count_25fps_24s_gop10s.ts", ".ts"},
                      SmartCase{"Mpeg4Avi", "smart_mpeg4_count_25fps_24s_gop10s.avi", ".avi"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SmartCutFallback, AnotherCodecIsReEncodedWholeAndSaysSo)
{
    QTemporaryDir dir;
    const QString source = fixture("smart_mpeg2_count_25fps_24s_gop10s.mkv");
    const Written w = smartCut(dir, source, ".mkv", "12.36", "3");
    EXPECT_TRUE(w.End.Notes.join("; ").contains("mpeg2video")) << w.End.Notes.join("; ").toStdString();
    const std::vector<int> numbers = frameNumbers(w.File);
    ASSERT_NEAR(double(numbers.size()), 75.0, 1.0);
    EXPECT_EQ(numbers.front(), frameAt(source, 12.36));
    expectFirstPictureIs(w.File, source, numbers.front());
    const QJsonObject probe = ffprobe(w.File);
    EXPECT_NEAR(startTime(probe, "audio"), startTime(probe, "video"), 0.030);
    EXPECT_EQ(numbers.back(), numbers.front() + int(numbers.size()) - 1);
    EXPECT_EQ(probeStream(ffprobe(w.File), "video").value("codec_name").toString(), "mpeg2video");
    EXPECT_TRUE(decodesCleanly(w.File));
}

// The smart cut writes where a fast cut would: H.264 named .webm goes to
// Matroska, and sound MP4 cannot take as copied is re-encoded, while the
// video still starts at the exact picture (keyframes every 0.48 s; at 0.75 s
// both sources show picture 18, the Matroska one from 0.723 s).
TEST(SmartCutPlan, FollowsTheFastCutsContainerAndSoundPlan)
{
    struct Case {
        const char* Source;
        const char* Asked;
        const char* WrittenSuffix;
        const char* AudioCodec;
    };
    for (const Case c : {Case{"rmx_imaqt.mp4", "clip.mp4", "mp4", "aac"},
                         Case{"rmx_h264.webm", "clip.webm", "mkv", "vorbis"}}) {
        SCOPED_TRACE(c.Source);
        QTemporaryDir dir;
        const QString source = fixture(c.Source);
        media::TFFEncoder encoder;
        ASSERT_EQ(addTask(encoder, source, " -ss 0.75", dir.filePath(c.Asked), " -c smart -t 1"), QString());
        const QString out = encoder.GetOutputOptions(0).FileName;
        EXPECT_EQ(QFileInfo(out).suffix(), c.WrittenSuffix);
        const RunLog run = runToEnd(encoder);
        ASSERT_EQ(run.Terminates.size(), 2u);
        ASSERT_TRUE(run.Terminates[0].Completed) << run.Terminates[0].ErrorMessage.toStdString();
        EXPECT_FALSE(run.Terminates[0].Notes.join("; ").contains("whole clip"))
            << run.Terminates[0].Notes.join("; ").toStdString();

        const QJsonObject probe = ffprobe(out);
        EXPECT_EQ(probeStream(probe, "video").value("codec_name").toString(), "h264");
        EXPECT_EQ(probeStream(probe, "audio").value("codec_name").toString(), c.AudioCodec);
        EXPECT_NEAR(startTime(probe, "audio"), startTime(probe, "video"), 0.030);
        EXPECT_NEAR(decodedAudioSeconds(out), 1.0, 0.06);
        QString log;
        EXPECT_TRUE(decodesCleanly(out, &log)) << log.toStdString();
        EXPECT_NEAR(double(pictures(out).size()), 25.0, 1.0);
        expectFirstPictureIs(out, source, 18);
    }
}

TEST(SmartCutOptions, SmartTakesNoCodecOfItsOwn)
{
    media::OutputSettings s;
    EXPECT_EQ(media::ParseOutputOptions(" -c smart -t 30", s), "");
    EXPECT_TRUE(s.SmartCut);
    EXPECT_FALSE(s.CopyAll);
    for (const char* bad : {" -c smart -c:v libx264", " -c smart -c copy", " -c:a aac -c smart"})
        EXPECT_NE(media::ParseOutputOptions(bad, s), "") << bad;
}

TEST(JoinCheck, PassesAWholeFileAndCatchesDamage)
{
    media::JoinCheckPlan all;
    all.DecodeUntil = INT64_MAX;
    EXPECT_EQ(media::CheckJoins(fixture("smart_h264_count_25fps_24s_gop10s.mp4"), all), "");

    // A transport stream cut by bytes in its first group of pictures: its
    // first pictures lack their keyframe.
    QTemporaryDir dir;
    QFile in(fixture("smart_h264_count_25fps_24s_gop10s.ts"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QFile cut(dir.filePath("cut.ts"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.mid(188 * 300));
    cut.close();
    EXPECT_NE(media::CheckJoins(cut.fileName(), all), "");

    // Decoding only from the keyframe at 20 s to the end skips the damage-free middle.
    media::JoinCheckPlan ends;
    ends.DecodeUntil = 500000;
    ends.DecodeFromKeyframe = 20000000;
    EXPECT_EQ(media::CheckJoins(fixture("smart_h264_count_25fps_24s_gop10s.ts"), ends), "");
}
