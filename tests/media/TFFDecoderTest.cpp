#include "media/TFFDecoder.h"
#include "media/TFFDecoderJoin.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <QDir>
#include <QProcess>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using media::TFFDecoder;
using namespace testsupport;

namespace {

struct DecodedFrame {
    int64_t time;
    bool key;
    QByteArray hash;
};

QByteArray pictureHash(TFFDecoder& dec)
{
    QImage img;
    EXPECT_TRUE(dec.CopyPicture(img)) << dec.LastErrorMessage().toStdString();
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()), QCryptographicHash::Md5);
}

// Every frame of the file in decoding order, from the start.
std::vector<DecodedFrame> decodeAll(const QString& file)
{
    TFFDecoder dec;
    EXPECT_TRUE(dec.OpenFile(file)) << dec.LastErrorMessage().toStdString();
    std::vector<DecodedFrame> frames;
    while (dec.DecodeNext())
        frames.push_back({dec.FrameTime(), dec.FrameIsKey(), pictureHash(dec)});
    return frames;
}

// Index of the frame shown at t: the last one starting at or before it.
size_t frameAt(const std::vector<DecodedFrame>& frames, int64_t t)
{
    size_t found = 0;
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].time <= t)
            found = i;
    return found;
}

QJsonObject firstVideo(const QJsonObject& probe)
{
    for (const QJsonValue& v : probe.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() == "video" &&
            s.value("disposition").toObject().value("attached_pic").toInt() == 0)
            return s;
    }
    return {};
}

int probeRotation(const QJsonObject& stream)
{
    for (const QJsonValue& v : stream.value("side_data_list").toArray())
        if (v.toObject().contains("rotation")) {
            // ffprobe prints the counter-clockwise angle; we report the clockwise turn.
            int cw = (-v.toObject().value("rotation").toInt()) % 360;
            return cw < 0 ? cw + 360 : cw;
        }
    return 0;
}

std::pair<int, int> parseRate(const QString& text)
{
    const QStringList parts = text.split('/');
    return {parts.value(0).toInt(), parts.value(1).toInt()};
}

QStringList probeFiles()
{
    QStringList files = {fixture("h264_aac_640x480_25fps_4s_gop25.mp4"), fixture("h264_raw_320x240_25fps_2s.h264"),
        fixture("mpeg4_mp3_352x288_25fps_2s.avi"), fixture("audio_only_2s.mp3"),
        fixture("player_h264_mp2_gop25_6s.ts"), fixture("player_rotated_320x180.mp4")};
    for (const QFileInfo& fi : QDir(sharedMediaDir()).entryInfoList(QDir::Files))
        if (fi.suffix() != "md")
            files << fi.absoluteFilePath();
    return files;
}

// End of the last audio or video packet in seconds from the file's start, by ffprobe.
double lastPacketEnd(const QString& file)
{
    const ProcessResult r = runProcess("ffprobe", {"-v", "error", "-show_entries",
        "packet=codec_type,pts_time,dts_time,duration_time:format=start_time", "-of", "json", file});
    const QJsonObject probe = QJsonDocument::fromJson(r.out.toUtf8()).object();
    double end = -1;
    for (const QJsonValue& v : probe.value("packets").toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value("codec_type") != "video" && p.value("codec_type") != "audio")
            continue;
        const QString t = p.value(p.contains("pts_time") ? "pts_time" : "dts_time").toString();
        if (!t.isEmpty())
            end = std::max(end, t.toDouble() + p.value("duration_time").toString().toDouble());
    }
    EXPECT_GT(end, 0) << "no packet times from ffprobe for " << file.toStdString();
    return end - probe.value("format").toObject().value("start_time").toString().toDouble();
}

} // namespace

// Every sample and fixture: the probe values agree with ffprobe's.
TEST(TFFDecoderTest, InfoMatchesFfprobe)
{
    for (const QString& file : probeFiles()) {
        SCOPED_TRACE(file.toStdString());
        const QJsonObject probe = ffprobe(file);
        ASSERT_FALSE(probe.isEmpty());
        TFFDecoder dec;
        ASSERT_TRUE(dec.OpenFile(file)) << dec.LastErrorMessage().toStdString();
        const QJsonObject format = probe.value("format").toObject();
        EXPECT_EQ(dec.FormatName(), format.value("format_name").toString());
        EXPECT_EQ(dec.FileSize(), QFileInfo(file).size());

        const media::TFileStreamInfo fileInfo = dec.FileStreamInfo();
        EXPECT_EQ(fileInfo.FileName, file);
        const QString duration = format.value("duration").toString();
        if (duration.isEmpty())
            EXPECT_EQ(fileInfo.Duration, -1);
        else
            EXPECT_NEAR(double(fileInfo.Duration), duration.toDouble() * 1e6, 2.0);

        const QJsonObject video = firstVideo(probe);
        const int index = video.isEmpty() ? -1 : video.value("index").toInt();
        EXPECT_EQ(dec.VideoStreamIndex(), index);
        const media::TVideoStreamInfo info = dec.VideoStreamInfo(dec.VideoStreamIndex());
        if (index < 0) {
            EXPECT_EQ(info.Width, -1);
            EXPECT_EQ(info.Height, -1);
            EXPECT_EQ(info.FrameRateNum, 0);
            EXPECT_EQ(info.FrameRateDen, 1);
            continue;
        }
        const int rotation = probeRotation(video);
        const bool sideways = rotation == 90 || rotation == 270;
        const int w = video.value("width").toInt(), h = video.value("height").toInt();
        EXPECT_EQ(info.Rotation, rotation);
        EXPECT_EQ(info.Width, sideways ? h : w);
        EXPECT_EQ(info.Height, sideways ? w : h);
        EXPECT_EQ(QString::fromUtf8(av_get_pix_fmt_name(AVPixelFormat(info.PixelFormat))),
            video.value("pix_fmt").toString());
        auto [an, ad] = parseRate(video.value("avg_frame_rate").toString());
        auto [rn, rd] = parseRate(video.value("r_frame_rate").toString());
        // The average rate, unless it is missing or above the base rate
        // (a muxer's tick stored as the rate).
        const bool baseKnown = rn > 0 && rd > 0;
        const bool useAvg = an > 0 && ad > 0 && (!baseKnown || double(an) / ad <= 1.01 * rn / rd);
        EXPECT_EQ(info.FrameRateNum, useAvg ? an : rn);
        EXPECT_EQ(info.FrameRateDen, useAvg ? ad : rd);
    }
}

// Some muxers store their millisecond tick as the average rate; the real
// rate is the base rate then, or a re-encode would write 1000 frames/s.
TEST(TFFDecoder, TickStoredAsAverageRateGivesTheBaseRate)
{
    for (const char* name : { "flv_h264_aac.flv", "mkv_h264_ac3_ass_3tracks.mkv" }) {
        const QString file = testsupport::sharedMedia(name);
        if (file.isEmpty())
            GTEST_SKIP() << "no shared media";
        media::TFFDecoder dec;
        ASSERT_TRUE(dec.OpenFile(file)) << dec.LastErrorMessage().toStdString();
        const media::TVideoStreamInfo info = dec.VideoStreamInfo(dec.VideoStreamIndex());
        EXPECT_EQ(info.FrameRateNum, 60) << name;
        EXPECT_EQ(info.FrameRateDen, 1) << name;
    }
}

// Decoding from the start yields the frames ffprobe lists, with the same
// keyframes and times (counted from the container's start).
TEST(TFFDecoderTest, SequentialDecodeMatchesFfprobeFrames)
{
    for (const QString& name : {"player_h264_aac_gop50_10s.mp4", "player_h264_mp2_gop25_6s.ts"}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = fixture(name);
        const ProcessResult r = runProcess("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
            "frame=key_frame,best_effort_timestamp_time:format=start_time", "-of", "json", file});
        ASSERT_EQ(r.exitCode, 0);
        const QJsonObject probe = QJsonDocument::fromJson(r.out.toUtf8()).object();
        const QJsonArray probed = probe.value("frames").toArray();
        const double start = probe.value("format").toObject().value("start_time").toString().toDouble();
        const std::vector<DecodedFrame> frames = decodeAll(file);
        ASSERT_EQ(frames.size(), size_t(probed.size()));
        for (size_t i = 0; i < frames.size(); ++i) {
            const QJsonObject f = probed[int(i)].toObject();
            EXPECT_EQ(frames[i].key, f.value("key_frame").toInt() == 1) << "frame " << i;
            const double t = f.value("best_effort_timestamp_time").toString().toDouble() - start;
            EXPECT_NEAR(double(frames[i].time), t * 1e6, 2.0) << "frame " << i;
        }
    }
}

// Seek with flags 0 lands on the frame shown at the target, identical to the
// frame met by decoding from the start; decoding then continues in order.
// Seek BACKWARD lands on the last keyframe at or before the target.
TEST(TFFDecoderTest, ExactAndKeyframeSeek)
{
    for (const QString& name : {"player_h264_aac_gop50_10s.mp4", "player_h264_mp2_gop25_6s.ts"}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = fixture(name);
        const std::vector<DecodedFrame> frames = decodeAll(file);
        ASSERT_GT(frames.size(), 100u);
        const int64_t step = frames[1].time - frames[0].time;
        const size_t n = frames.size();
        // Targets: start, on a frame, between frames, just before and on a
        // keyframe, deep inside a group, the last frame, beyond the end.
        std::vector<int64_t> targets = {0, frames[7].time, frames[33].time + step / 2, frames[49].time,
            frames[50].time - 1, frames[50].time, frames[n / 2 + 13].time + 1, frames[n - 1].time,
            frames[n - 1].time + 10 * step, frames[3].time};

        TFFDecoder dec;
        ASSERT_TRUE(dec.OpenFile(file));
        for (int64_t t : targets) {
            SCOPED_TRACE(t);
            const size_t want = frameAt(frames, t);
            ASSERT_TRUE(dec.Seek(0, t)) << dec.LastErrorMessage().toStdString();
            ASSERT_TRUE(dec.DecodeNext()) << dec.LastErrorMessage().toStdString();
            EXPECT_EQ(dec.FrameTime(), frames[want].time);
            EXPECT_EQ(pictureHash(dec), frames[want].hash);
            if (want + 1 < n) {
                ASSERT_TRUE(dec.DecodeNext());
                EXPECT_EQ(dec.FrameTime(), frames[want + 1].time);
                EXPECT_EQ(pictureHash(dec), frames[want + 1].hash);
            }

            size_t key = 0;
            for (size_t i = 0; i <= want; ++i)
                if (frames[i].key)
                    key = i;
            ASSERT_TRUE(dec.Seek(AVSEEK_FLAG_BACKWARD, t));
            ASSERT_TRUE(dec.DecodeNext());
            EXPECT_TRUE(dec.FrameIsKey());
            EXPECT_EQ(dec.FrameTime(), frames[key].time);
        }
    }
}

// A raw stream has no duration: byte seeking still lands inside the file and
// decoding goes on from there; byte 0 is the first frame.
TEST(TFFDecoderTest, ByteSeekWithoutDuration)
{
    const QString file = fixture("h264_raw_320x240_25fps_2s.h264");
    const std::vector<DecodedFrame> frames = decodeAll(file);
    ASSERT_EQ(frames.size(), 50u);
    TFFDecoder dec;
    ASSERT_TRUE(dec.OpenFile(file));
    EXPECT_EQ(dec.FileStreamInfo().Duration, -1);
    const int64_t size = dec.FileSize();
    ASSERT_GT(size, 0);

    ASSERT_TRUE(dec.Seek(AVSEEK_FLAG_BYTE, size / 2)) << dec.LastErrorMessage().toStdString();
    ASSERT_TRUE(dec.DecodeNext()) << dec.LastErrorMessage().toStdString();
    EXPECT_GE(dec.FramePosition(), size / 2);
    int rest = 1;
    while (dec.DecodeNext())
        ++rest;
    EXPECT_GT(rest, 1);
    EXPECT_LT(rest, 50);

    ASSERT_TRUE(dec.Seek(AVSEEK_FLAG_BYTE, 0));
    ASSERT_TRUE(dec.DecodeNext());
    EXPECT_EQ(pictureHash(dec), frames[0].hash);
}

// Where the container states no duration (a recording written to a pipe) or
// a false one (an all-ones fragmented MP4 header), the duration is where the
// last packet ends, as the time stamps tell; the file still reads from its
// first frame and seeks near its end.
TEST(TFFDecoderTest, DurationFromTimeStampsWhenStatedIsMissingOrFalse)
{
    for (const QString& name : {QStringLiteral("noduration_vp8_opus_3s.webm"), QStringLiteral("noduration_h264_aac_2s.mkv"),
             QStringLiteral("fragmented_allones_duration_1s.mp4")}) {
        SCOPED_TRACE(name.toStdString());
        const QString file = fixture(name);
        const std::vector<DecodedFrame> frames = decodeAll(file);
        ASSERT_GT(frames.size(), 20u);
        TFFDecoder dec;
        ASSERT_TRUE(dec.OpenFile(file)) << dec.LastErrorMessage().toStdString();
        EXPECT_NEAR(double(dec.FileStreamInfo().Duration), lastPacketEnd(file) * 1e6, 2000.0);
        // The joiner's decoder reads the same, also after a reopen (how it seeks).
        media::JoinDecoder join;
        ASSERT_TRUE(join.OpenFile(file)) << join.LastMessage().toStdString();
        EXPECT_EQ(join.FileStreamInfo().Duration, dec.FileStreamInfo().Duration);
        ASSERT_TRUE(join.Reopen());
        EXPECT_EQ(join.FileStreamInfo().Duration, dec.FileStreamInfo().Duration);
        ASSERT_TRUE(dec.DecodeNext());
        EXPECT_EQ(dec.FrameTime(), frames[0].time);
        EXPECT_EQ(pictureHash(dec), frames[0].hash);
        const int64_t nearEnd = dec.FileStreamInfo().Duration - 100000;
        ASSERT_TRUE(dec.Seek(0, nearEnd)) << dec.LastErrorMessage().toStdString();
        ASSERT_TRUE(dec.DecodeNext());
        EXPECT_EQ(pictureHash(dec), frames[frameAt(frames, nearEnd)].hash);
    }
}

// Rotated sources come out upright, pixel for pixel as the command line
// (which rotates automatically) shows them.
TEST(TFFDecoderTest, RotatedPictureIsUpright)
{
    for (const QString& file :
        {fixture("player_rotated_320x180.mp4"), sharedMedia("mp4_h264_aac_phone_rot90_3gp5brand.mp4")}) {
        if (file.isEmpty())
            continue;
        SCOPED_TRACE(file.toStdString());
        TFFDecoder dec;
        ASSERT_TRUE(dec.OpenFile(file));
        const media::TVideoStreamInfo info = dec.VideoStreamInfo(dec.VideoStreamIndex());
        ASSERT_TRUE(dec.DecodeNext());
        QImage img;
        ASSERT_TRUE(dec.CopyPicture(img));
        EXPECT_EQ(img.width(), info.Width);
        EXPECT_EQ(img.height(), info.Height);

        QProcess proc;
        proc.start("ffmpeg", {"-v", "error", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
        ASSERT_TRUE(proc.waitForFinished(60000));
        const QByteArray raw = proc.readAllStandardOutput();
        ASSERT_EQ(raw.size(), qsizetype(img.width()) * img.height() * 4);
        const QImage ref(reinterpret_cast<const uchar*>(raw.constData()), img.width(), img.height(),
            QImage::Format_ARGB32);
        double diff = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb a = img.pixel(x, y), b = ref.pixel(x, y);
                diff += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        EXPECT_LT(diff / (3.0 * img.width() * img.height()), 4.0);
    }
}

// Files that cannot be opened fail with a text naming the file; a file
// without video opens but decodes nothing.
TEST(TFFDecoderTest, FailuresCarryText)
{
    for (const QString& bad : {fixture("not_media.mp4"), fixturesDir() + "/does_not_exist.mp4"}) {
        TFFDecoder dec;
        EXPECT_FALSE(dec.OpenFile(bad));
        EXPECT_TRUE(dec.LastErrorMessage().contains(bad)) << dec.LastErrorMessage().toStdString();
        EXPECT_FALSE(dec.DecodeNext());
        EXPECT_EQ(dec.VideoStreamIndex(), -1);
        EXPECT_EQ(dec.FileSize(), -1);
    }
    TFFDecoder dec;
    EXPECT_FALSE(dec.OpenFile(fixture("h264_noaudio_320x240_30fps_3s.mp4"), "no_such_format"));
    EXPECT_TRUE(dec.LastErrorMessage().contains("no_such_format"));

    ASSERT_TRUE(dec.OpenFile(fixture("audio_only_2s.mp3")));
    EXPECT_EQ(dec.VideoStreamIndex(), -1);
    EXPECT_FALSE(dec.DecodeNext());
    EXPECT_FALSE(dec.LastErrorMessage().isEmpty());
    EXPECT_FALSE(dec.Seek(0, 0));
    QImage img;
    EXPECT_FALSE(dec.CopyPicture(img));

    // Truncated data: decoding stops cleanly, seeking past the data fails or yields nothing.
    ASSERT_TRUE(dec.OpenFile(fixture("player_truncated.mp4")));
    int count = 0;
    while (dec.DecodeNext() && count < 1000)
        ++count;
    EXPECT_LT(count, 250);
    dec.Seek(0, 8000000);
    dec.DecodeNext();
}
