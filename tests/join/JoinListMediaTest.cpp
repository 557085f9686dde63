// The join list over the real probe decoder: generated clips and every
// shared sample can be added (or are refused) without a crash or a hang.
#include "doubles/JoinUiDoubles.h"

#include "join/DecoderProbe.h"
#include "join/JoinList.h"
#include "media/TFFDecoder.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

using namespace join;
using joinui_test::RecordingBoxes;

namespace {

// Average brightness of the thumbnail's middle row, to tell a drawn picture
// from the black background.
bool HasPicture(const QImage& thumb)
{
    for (int x = 0; x < thumb.width(); ++x)
        if (QColor(thumb.pixel(x, thumb.height() / 2)) != QColor(Qt::black))
            return true;
    return false;
}

} // namespace

TEST(JoinListMedia, GeneratedClips)
{
    media::TFFDecoder decoder;
    TFFDecoderProbe probe(decoder);
    RecordingBoxes boxes;
    TMyJoinItems list(probe, boxes);

    EXPECT_EQ(list.AddVideo(testsupport::fixture("h264_aac_640x480_25fps_4s_gop25.mp4")), 0);
    EXPECT_EQ(list.AddVideo(testsupport::fixture("not_media.mp4")), -1);
    EXPECT_EQ(list.AddVideo(testsupport::fixturesDir() + "/does_not_exist.mp4"), -1);
    EXPECT_EQ(list.AddVideo(testsupport::fixture("audio_only_2s.mp3")), 1);
    EXPECT_EQ(list.AddVideo(testsupport::fixture("h264_noaudio_320x240_30fps_3s.mp4")), 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(boxes.log.isEmpty());

    const TMyJoinItem& a = list.Item(0);
    EXPECT_EQ(a.Width, 640);
    EXPECT_EQ(a.Height, 480);
    EXPECT_EQ(a.FrameRate, 25);
    EXPECT_NEAR(a.Duration / 1e6, 4.0, 0.1);
    EXPECT_TRUE(HasPicture(a.Thumbnail));
    // 640x480 in 68x68 is 68x51, 8 rows of black above.
    EXPECT_EQ(QColor(a.Thumbnail.pixel(34, 7)), QColor(Qt::black));
    EXPECT_NE(QColor(a.Thumbnail.pixel(34, 34)), QColor(Qt::black));

    const TMyJoinItem& audio = list.Item(1);
    EXPECT_EQ(audio.Width, -1);
    EXPECT_EQ(audio.Height, -1);
    EXPECT_EQ(audio.FrameRate, 0);
    EXPECT_GT(audio.Duration, 0);
    EXPECT_FALSE(HasPicture(audio.Thumbnail));

    EXPECT_EQ(list.Item(2).FrameRate, 30);
    EXPECT_EQ(list.Item(2).Width, 320);
    EXPECT_FALSE(decoder.IsOpen()) << "the probe is closed after every add";
}

TEST(JoinListMedia, EverySharedSample)
{
    const QDir dir(testsupport::sharedMediaDir());
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no shared media";
    media::TFFDecoder decoder;
    TFFDecoderProbe probe(decoder);
    RecordingBoxes boxes;
    TMyJoinItems list(probe, boxes);
    for (const QString& name : files) {
        if (name.endsWith(".md"))
            continue;
        const QString path = dir.filePath(name);
        const int index = list.AddVideo(path);
        ASSERT_GE(index, 0) << name.toStdString() << " could not be probed";
        const TMyJoinItem& item = list.Item(index);
        const QJsonObject probe = testsupport::ffprobe(path);
        const QJsonObject video = testsupport::probeStream(probe, "video");
        if (video.isEmpty()) {
            EXPECT_EQ(item.Width, -1) << name.toStdString();
            EXPECT_EQ(item.FrameRate, 0) << name.toStdString();
            continue;
        }
        // Sizes are the displayed ones: a rotated phone clip stands upright.
        const int w = video.value("width").toInt(), h = video.value("height").toInt();
        EXPECT_TRUE((item.Width == w && item.Height == h) || (item.Width == h && item.Height == w))
            << name.toStdString() << " " << item.Width << "x" << item.Height;
        EXPECT_GT(item.FrameRate, 0) << name.toStdString();
        EXPECT_NEAR(item.Duration / 1e6, testsupport::probeDuration(probe), 0.05) << name.toStdString();
        // Some first frames are black (the AVI sample), so only the size is checked here.
        EXPECT_EQ(item.Thumbnail.size(), QSize(68, 68)) << name.toStdString();
    }
    EXPECT_TRUE(boxes.log.isEmpty());
    EXPECT_NE(list.ListInfoText().indexOf("Items"), -1);
}
