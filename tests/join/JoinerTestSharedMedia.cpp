// Every real-world sample either joins with a generated clip or is refused
// with a reason; none crashes or hangs.
#include "join/JoinerTestSupport.h"
#include "media/TFFDecoderJoin.h"
#include "media/TFFEncoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

using namespace jointest;

namespace {

std::vector<std::string> sharedFiles()
{
    std::vector<std::string> names;
    const QDir dir(testsupport::sharedMediaDir());
    for (const QString& n : dir.entryList(QDir::Files, QDir::Name))
        if (!n.endsWith(".md"))
            names.push_back(n.toStdString());
    return names;
}

class JoinerSharedMedia : public testing::TestWithParam<std::string> {};

// One million. Durations from the joiner are divided by 1e6 before being compared with probed
// seconds, so 30 * S stands for 30 seconds.
constexpr int64_t S = 1000000;

} // namespace

TEST_P(JoinerSharedMedia, JoinsWithAnotherClipOrIsRefused)
{
    const QString file = testsupport::sharedMedia(QString::fromStdString(GetParam()));
    ASSERT_FALSE(file.isEmpty());
    // The "ffjoin" format must be registered before the source or the encoder below opens the
    // joiner.
    join::RegisterJoinFormat();
    join::TFFJoiner joiner;
    joiner.setObjectName("FFJoinerDo");
    // A negative result is a refusal. The joiner must then give a reason and hold no inputs, and
    // the test ends as skipped rather than failed.
    if (joiner.AddFile(file) < 0) {
        EXPECT_FALSE(joiner.LastError().isEmpty());
        EXPECT_EQ(joiner.InputCount(), 0);
        GTEST_SKIP() << "refused: " << joiner.LastError().toStdString();
    }
    // AddFile returns 1 here, meaning the 4 s fixture became input 1, behind the sample.
    ASSERT_EQ(joiner.AddFile(Fixture("h264_aac_640x480_25fps_4s_gop25.mp4")), 1);
    joiner.SetDesireVideoWidth(320);
    joiner.SetDesireVideoHeight(240);
    joiner.SetPadColor("black");
    // The sample's duration chooses the path below and is the expected offset of the clip. A value
    // of zero or less is handled when the result is checked.
    const int64_t d = joiner.Input(0)->FileStreamInfo().Duration;

    // A long sample is read packet by packet instead of being encoded. Take d = 60 s: the seek
    // goes to 58 s, reading must end with AVERROR_EOF, and more than 100 packets must come from
    // input 1, each at a pts of 60 s or later.
    if (d > 30 * S) {
        // Long time lines: read the joined input from 2 s before the first file's end.
        join::FFJoinSource src(joiner.Identity());
        ASSERT_EQ(src.ReadHeader(), 0);
        ASSERT_EQ(src.Seek(d - 2 * S, AVSEEK_FLAG_BACKWARD), 0);
        int end = 0;
        const std::vector<Pkt> pkts = ReadAll(src, joiner, &end);
        EXPECT_EQ(end, AVERROR_EOF);
        int second = 0;
        for (const Pkt& p : pkts)
            if (p.input == 1) {
                ++second;
                EXPECT_GE(p.pts, d);
            }
        EXPECT_GT(second, 100);
        return;
    }

    QTemporaryDir dir;
    const QString out = dir.filePath("joined.mp4");
    media::TFFEncoder encoder;
    const int task = encoder.AddTask(joiner.Identity(), media::TInputOptions{.Options = "-f ffjoin"});
    ASSERT_GE(task, 0) << encoder.LastErrorMessage().toStdString();
    ASSERT_GE(encoder.SetOutput(task, out, media::TOutputOptions{
        .Options = " -c:v mpeg4 -b:v 400k -r 25 -s 320x240 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2"}), 0)
        << encoder.LastErrorMessage().toStdString();
    bool finished = false;
    bool failed = false;
    QString error;
    QEventLoop loop;
    // A signal with a task index of 0 or more reports one task and keeps any failure and its
    // message. A negative index marks the end of the whole run and leaves the loop.
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &loop, [&](const media::TTerminateInfo& info) {
        if (info.TaskIndex >= 0) {
            failed = failed || info.Failed;
            error = info.ErrorMessage;
        } else {
            finished = true;
            loop.quit();
        }
    });
    // This 240 s timer ends the loop even if the final signal never arrives. finished then stays
    // false, the encoder is stopped and the test reports a hang.
    QTimer::singleShot(240000, &loop, &QEventLoop::quit);
    encoder.StartTask(1);
    loop.exec();
    if (!finished)
        encoder.Stop(true);
    ASSERT_TRUE(finished) << "hung";
    ASSERT_FALSE(failed) << error.toStdString();

    const QJsonObject probe = testsupport::ffprobe(out);
    EXPECT_EQ(testsupport::probeStream(probe, "video").value("width").toInt(), 320);
    const double joined = testsupport::probeDuration(probe);
    // The output should last the sample plus the 4 s clip, within 0.5 s. For example, d =
    // 10,000,000 expects about 14 s. Without a known duration, the output only has to be longer
    // than the clip.
    if (d > 0)
        EXPECT_NEAR(joined, d / 1e6 + 4.0, 0.5);
    else
        EXPECT_GT(joined, 4.0);
}

// Test names are the file names with every character that is not alphanumeric replaced by '_', so
// "a-b.mp4" becomes "a_b_mp4". The cast to unsigned char keeps isalnum defined for bytes above
// 127.
INSTANTIATE_TEST_SUITE_P(Files, JoinerSharedMedia, testing::ValuesIn(sharedFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(JoinerSharedMedia);
