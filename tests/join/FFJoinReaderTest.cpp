// The "ffjoin" source read packet by packet: streams, time stamps across
// inputs, seeking, the end of inputs, identities, and reset while reading.
#include "join/JoinerTestSupport.h"
#include "media/TFFDecoderJoin.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace jointest;

namespace {

// Microseconds per second. The source's time base is 1/1000000, so 10 * S is the stamp of 10 s.
constexpr int64_t S = 1000000;

// Three clips of 10, 5 and 8 s.
class JoinReader : public testing::Test {
protected:
    void SetUp() override
    {
        // The three clips last 10 + 5 + 8 = 23 s, so their inputs begin at 0, 10 and 15 s of the
        // joined time. A failed AddFile ends the test here and prints the joiner's reason.
        joiner.setObjectName("FFJoinerDo");
        for (const char* f : {"join_10s_64x48_5fps.mp4", "join_5s_64x48_5fps.mp4", "join_8s_64x48_5fps.mp4"})
            ASSERT_GE(joiner.AddFile(Fixture(f)), 0) << joiner.LastError().toStdString();
    }

    // The first packet of the given stream read from now on.
    Pkt firstOf(join::FFJoinSource& src, int stream)
    {
        // EAGAIN marks a switch to the next input and is skipped, as are packets of other streams.
        // Any other negative result ends the search, and the cap of 10000 reads keeps a broken
        // source from looping forever.
        Pkt p;
        for (int i = 0; i < 10000; ++i) {
            const int ret = ReadOne(src, &p);
            if (ret == AVERROR(EAGAIN))
                continue;
            if (ret < 0)
                break;
            if (p.stream == stream)
                return p;
        }
        ADD_FAILURE() << "no packet";
        return {};
    }

    join::TFFJoiner joiner;
};

} // namespace

// The video is raw YUV420P, so one frame takes 64*48*3/2 = 4608 bytes and 5 fps gives 5*4608*8 =
// 184320 bit/s. The audio is mono s16 at 8000 Hz: 2 bytes * 8 bits * 8000 = 128000 bit/s.
// ReadHeader alone leaves the joiner on input 0.
TEST_F(JoinReader, StreamDescriptions)
{
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    const media::InputHeader& h = src.Header();
    ASSERT_EQ(h.Streams.size(), 2u);
    const media::InputStream& v = h.Streams[src.VideoStreamIndex()];
    const media::InputStream& a = h.Streams[src.AudioStreamIndex()];
    EXPECT_EQ(v.Id, 0);
    EXPECT_EQ(v.Params->codec_type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(v.Params->codec_id, AV_CODEC_ID_RAWVIDEO);
    EXPECT_EQ(v.Params->width, 64);
    EXPECT_EQ(v.Params->height, 48);
    EXPECT_EQ(v.Params->format, int(AV_PIX_FMT_YUV420P));
    EXPECT_EQ(v.AvgFrameRate.num, 5);
    EXPECT_EQ(v.AvgFrameRate.den, 1);
    EXPECT_EQ(v.RealFrameRate.num, 5);
    EXPECT_EQ(v.TimeBase.num, 1);
    EXPECT_EQ(v.TimeBase.den, 1000000);
    EXPECT_EQ(src.VideoFrameSize(), 64 * 48 * 3 / 2);
    EXPECT_EQ(v.Params->bit_rate, 5 * 64 * 48 * 3 / 2 * 8);
    EXPECT_EQ(a.Id, 1);
    EXPECT_EQ(a.Params->codec_type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(a.Params->codec_id, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(a.Params->ch_layout.nb_channels, 1);
    EXPECT_EQ(a.Params->sample_rate, 8000);
    EXPECT_EQ(a.Params->format, int(AV_SAMPLE_FMT_S16));
    EXPECT_EQ(a.Params->bit_rate, 2 * 8 * 8000);
    EXPECT_EQ(a.TimeBase.den, 1000000);
    EXPECT_EQ(h.BitRate, v.Params->bit_rate + a.Params->bit_rate);
    EXPECT_EQ(h.Duration, 23 * S);
    EXPECT_EQ(h.FormatName, "ffjoin");
    EXPECT_EQ(joiner.CurrentInput(), 0);
}

TEST_F(JoinReader, TimeStampsRunOnAcrossInputsThenEagainAndEof)
{
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    const int vs = src.VideoStreamIndex();
    const int as = src.AudioStreamIndex();
    int end = 0;
    int eagains = 0;
    // Three inputs give two switches and so exactly two EAGAIN results. After the last input ends,
    // CurrentInput is 3, one past the last index.
    const std::vector<Pkt> pkts = ReadAll(src, joiner, &end, &eagains);
    EXPECT_EQ(end, AVERROR_EOF);
    EXPECT_EQ(eagains, 2);
    EXPECT_EQ(joiner.CurrentInput(), 3);

    const int64_t starts[] = {0, 10 * S, 15 * S};
    // 5 fps gives 50 frames for 10 s, 25 for 5 s and 40 for 8 s. Each frame lasts 200000 us, so
    // frame i of an input is stamped start + i * 200000.
    const int frames[] = {50, 25, 40};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::vector<int64_t> vpts;
        int64_t audioEnd = 0;
        int64_t firstAudio = INT64_MAX;
        for (const Pkt& p : pkts) {
            if (p.input != k)
                continue;
            if (p.stream == vs) {
                vpts.push_back(p.pts);
                EXPECT_EQ(p.duration, 200000);
                EXPECT_EQ(p.size, src.VideoFrameSize());
            } else {
                ASSERT_EQ(p.stream, as);
                firstAudio = std::min(firstAudio, p.pts);
                audioEnd = std::max(audioEnd, p.pts + p.duration);
                EXPECT_GT(p.duration, 0);
                // Audio size and duration must agree: bytes / 2 gives samples, and samples / 8000
                // gives seconds. For example, 1600 bytes is 800 samples, which is 100000 us.
                EXPECT_EQ(int64_t(p.size) * 1000000 / 2 / 8000, p.duration);
            }
        }
        ASSERT_EQ(int(vpts.size()), frames[k]);
        for (size_t i = 0; i < vpts.size(); ++i)
            EXPECT_EQ(vpts[i], starts[k] + int64_t(i) * 200000);
        EXPECT_EQ(firstAudio, starts[k]);
        // The audio of each clip fills its own span and no more.
        EXPECT_NEAR(double(audioEnd), double(starts[k] + (k == 0 ? 10 : k == 1 ? 5 : 8) * S), 0.13 * S);
    }
    // Past the end it stays at the end.
    EXPECT_EQ(ReadOne(src, nullptr), AVERROR_EOF);
    // Closing releases the joiner's lock but keeps its inputs.
    src.Close();
    EXPECT_FALSE(joiner.Locked());
    EXPECT_EQ(joiner.InputCount(), 3);
}

TEST_F(JoinReader, EagainIsFollowedByTheNextInputsFirstPacket)
{
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    Pkt p;
    // Reading stops at the first negative result, which must be the EAGAIN of the first switch.
    // The read after it must give the second clip's first packet, stamped at its start of 10 s.
    int ret = 0;
    while ((ret = ReadOne(src, &p)) >= 0) {
    }
    EXPECT_EQ(ret, AVERROR(EAGAIN));
    EXPECT_EQ(joiner.CurrentInput(), 1);
    ASSERT_GE(ReadOne(src, &p), 0);
    EXPECT_EQ(p.pts, 10 * S);
}

TEST_F(JoinReader, OpeningAgainWithoutResetContinuesWhereInputsStand)
{
    {
        // Inputs stay at their end after this pass, because no Reset follows.
        join::FFJoinSource src(joiner.Identity());
        ASSERT_EQ(src.ReadHeader(), 0);
        int end = 0;
        ReadAll(src, joiner, &end);
        EXPECT_EQ(end, AVERROR_EOF);
    }  // closed by its destructor
    EXPECT_FALSE(joiner.Locked());
    join::FFJoinSource again(joiner.Identity());
    ASSERT_EQ(again.ReadHeader(), 0);
    // The new source sees the same EAGAIN, EAGAIN, EOF ending as the first pass, without any
    // packet in between.
    EXPECT_EQ(ReadOne(again, nullptr), AVERROR(EAGAIN));
    EXPECT_EQ(ReadOne(again, nullptr), AVERROR(EAGAIN));
    EXPECT_EQ(ReadOne(again, nullptr), AVERROR_EOF);
}

TEST_F(JoinReader, SeekIntoTheSecondInputReopensTheThird)
{
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    const int vs = src.VideoStreamIndex();
    int end = 0;
    // Reading every input to its end makes the later seek need to reopen the third input.
    ReadAll(src, joiner, &end);  // every input read to its end
    ASSERT_EQ(joiner.CurrentInput(), 3);

    // 12 s is 2 s into the second clip, which starts at 10 s.
    ASSERT_EQ(src.Seek(12 * S, AVSEEK_FLAG_BACKWARD), 0);
    EXPECT_EQ(joiner.CurrentInput(), 1);
    // Keyframes every 2 s: the backward seek lands exactly on 2 s of the second clip.
    EXPECT_EQ(firstOf(src, vs).pts, 12 * S);
    // The third clip was reopened and plays from its start again.
    const std::vector<Pkt> rest = ReadAll(src, joiner, &end);
    // Stays at INT64_MAX when the third input gives no video, and the check below then fails.
    int64_t thirdFirst = INT64_MAX;
    int thirdFrames = 0;
    for (const Pkt& p : rest)
        if (p.input == 2 && p.stream == vs) {
            thirdFirst = std::min(thirdFirst, p.pts);
            ++thirdFrames;
        }
    EXPECT_EQ(thirdFirst, 15 * S);
    EXPECT_EQ(thirdFrames, 40);
    EXPECT_EQ(end, AVERROR_EOF);
}

// After a full pass, a seek into the first clip reopens the other two: their
// audio must start with their own span again, not after the previous pass.
TEST_F(JoinReader, ReopenedInputsKeepTheirAudioInTheirSpan)
{
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    const int vs = src.VideoStreamIndex();
    const int as = src.AudioStreamIndex();
    ASSERT_GE(as, 0);
    int end = 0;
    ReadAll(src, joiner, &end);
    ASSERT_EQ(joiner.CurrentInput(), 3);

    // A seek to 3 s lands in input 0, so inputs 1 and 2 are reopened; a seek to 12 s lands in
    // input 1, so only input 2 is reopened. The loop below starts at the first reopened input.
    for (const int64_t to : {3 * S, 12 * S}) {
        SCOPED_TRACE(to);
        ASSERT_EQ(src.Seek(to, AVSEEK_FLAG_BACKWARD), 0);
        const std::vector<Pkt> rest = ReadAll(src, joiner, &end);
        EXPECT_EQ(end, AVERROR_EOF);
        const int64_t spanStart[3] = {0, 10 * S, 15 * S};
        const int64_t spanEnd[3] = {10 * S, 15 * S, 23 * S};
        for (int input = to < 10 * S ? 1 : 2; input < 3; ++input) {
            SCOPED_TRACE(input);
            // Every reopened input must pass three checks: its audio covers its span, it does not
            // run past the span, and it ends near its last picture.
            int64_t audioFirst = INT64_MAX, audioEnd = 0, audioTotal = 0, videoEnd = 0;
            for (const Pkt& p : rest) {
                if (p.input != input)
                    continue;
                if (p.stream == as) {
                    audioFirst = std::min(audioFirst, p.pts);
                    audioEnd = std::max(audioEnd, p.pts + p.duration);
                    audioTotal += p.duration;
                } else if (p.stream == vs) {
                    videoEnd = std::max(videoEnd, p.pts + p.duration);
                }
            }
            // The whole clip's sound, from its start, ending with its pictures.
            EXPECT_LE(audioFirst, spanStart[input] + S / 10);
            // For input 1, whose span is 5 s, the audio durations must sum to at least 4.8 s.
            EXPECT_GE(audioTotal, spanEnd[input] - spanStart[input] - S / 5);
            EXPECT_LE(audioEnd, spanEnd[input] + S / 10);
            EXPECT_NEAR(double(audioEnd), double(videoEnd), 0.25 * S);
        }
    }
}

// A seek the input cannot do answers an error code, with the input's reason.
TEST_F(JoinReader, FailedInputSeekAnswersAnErrorCode)
{
    LogCapture log;
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    // No keyframe at or after 7 s of the third clip (keyframes every 2 s).
    EXPECT_EQ(src.Seek(22 * S, 0), AVERROR(EIO));
    // The source keeps the input's reason as text next to the error code.
    EXPECT_FALSE(src.ErrorText().empty());
}

TEST_F(JoinReader, SeekToAStartOrToZeroReopens)
{
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    const int vs = src.VideoStreamIndex();
    int end = 0;
    ReadAll(src, joiner, &end);

    // Exactly on the second clip's start: it is reopened, not sought.
    ASSERT_EQ(src.Seek(10 * S, 0), 0);
    EXPECT_EQ(joiner.CurrentInput(), 1);
    EXPECT_EQ(firstOf(src, vs).pts, 10 * S);

    // To 0 (or before): every clip read so far starts over.
    ASSERT_EQ(src.Seek(0, AVSEEK_FLAG_BACKWARD), 0);
    EXPECT_EQ(joiner.CurrentInput(), 0);
    const std::vector<Pkt> all = ReadAll(src, joiner, &end);
    // Indexed by p.input, which runs 0 to 2 for three inputs.
    int frames[3] = {0, 0, 0};
    for (const Pkt& p : all)
        if (p.stream == vs)
            ++frames[p.input];
    EXPECT_EQ(frames[0], 50);
    EXPECT_EQ(frames[1], 25);
    EXPECT_EQ(frames[2], 40);
    // The first packet after a seek to 0 is stamped 0 again, so stamps do not carry over from the
    // earlier pass.
    EXPECT_EQ(all.front().pts, 0);

    // A target before 0 is treated like 0: input 0 again, first video at 0.
    ASSERT_EQ(src.Seek(-5 * S, 0), 0);
    EXPECT_EQ(joiner.CurrentInput(), 0);
    EXPECT_EQ(firstOf(src, vs).pts, 0);
}

TEST_F(JoinReader, SeekPastTheEndStaysOnTheLastInput)
{
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    // 30 s lies past the 23 s total. The seek still succeeds, and it selects the last input, index
    // 2.
    EXPECT_EQ(src.Seek(30 * S, AVSEEK_FLAG_BACKWARD), 0);
    EXPECT_EQ(joiner.CurrentInput(), 2);
}

TEST_F(JoinReader, ByteAndFrameSeeksAreRefused)
{
    LogCapture log;
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    Pkt p;
    ASSERT_GE(ReadOne(src, &p), 0);
    // Both refusals answer EINVAL and log a reason, and neither moves the reading position. The
    // read that follows therefore gives a stamp no earlier than the first packet's.
    EXPECT_EQ(src.Seek(1000, AVSEEK_FLAG_BYTE), AVERROR(EINVAL));
    EXPECT_TRUE(log.Contains("FFJoiner doesn't support seeking in bytes"));
    EXPECT_EQ(src.Seek(3, AVSEEK_FLAG_FRAME), AVERROR(EINVAL));
    EXPECT_TRUE(log.Contains("FFJoiner doesn't support seeking in frames"));
    EXPECT_EQ(joiner.CurrentInput(), 0);
    // Nothing moved: reading goes on after the first packet.
    Pkt next;
    ASSERT_GE(ReadOne(src, &next), 0);
    EXPECT_GE(next.pts, p.pts);
}

TEST(JoinReaderDuration, AnInputWithoutDurationLeavesLaterStampsUnknown)
{
    join::TFFJoiner joiner;
    // A raw H.264 stream states no duration, so the joined time of every later input is unknown.
    ASSERT_GE(joiner.AddFile(Fixture("h264_raw_320x240_25fps_2s.h264")), 0);
    ASSERT_GE(joiner.AddFile(Fixture("join_5s_64x48_5fps.mp4")), 0);
    ASSERT_GE(joiner.AddFile(Fixture("join_8s_64x48_5fps.mp4")), 0);
    ASSERT_LE(joiner.Input(0)->FileStreamInfo().Duration, 0);
    LogCapture log;
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    // One unknown input length makes the whole header's duration unknown.
    EXPECT_EQ(src.Header().Duration, AV_NOPTS_VALUE);
    int end = 0;
    const std::vector<Pkt> pkts = ReadAll(src, joiner, &end);
    EXPECT_EQ(end, AVERROR_EOF);
    int first = 0, later = 0;
    for (const Pkt& p : pkts) {
        if (p.input == 0) {
            ++first;
            EXPECT_NE(p.pts, AV_NOPTS_VALUE);
        } else {
            ++later;
            EXPECT_EQ(p.pts, AV_NOPTS_VALUE);
        }
    }
    // The first clip is 2 s at 25 fps, so 50 stamped packets. The 25 + 40 video frames of the
    // later clips alone make 65, and their audio adds more.
    EXPECT_EQ(first, 50);
    EXPECT_GT(later, 65);
    // Seeking has to cross the first input and cannot.
    EXPECT_EQ(src.Seek(3 * S, 0), AVERROR(EIO));
    EXPECT_TRUE(log.Contains("unable to seek in " + Fixture("h264_raw_320x240_25fps_2s.h264")));
    // To 0 needs no durations.
    EXPECT_EQ(src.Seek(0, 0), 0);
}

TEST(JoinReaderHeader, IdentitiesAndEmptyJoiner)
{
    LogCapture log;
    {
        // "0" parses as an identity but names no joiner.
        join::FFJoinSource src("0");
        EXPECT_EQ(src.ReadHeader(), AVERROR(EINVAL));
        EXPECT_TRUE(log.Contains("Invalid FFJoiner"));
        EXPECT_EQ(src.ErrorText(), "Invalid FFJoiner");
    }
    {
        join::FFJoinSource src("joiner");
        EXPECT_EQ(src.ReadHeader(), AVERROR(EINVAL));
        EXPECT_TRUE(log.Contains("Could not parse FFJoiner: \"joiner\", it should be address of FFJoiner"));
    }
    // Keeps the identity of a joiner that is destroyed at the end of the next block.
    QString gone;
    {
        join::TFFJoiner dead;
        gone = dead.Identity();
    }
    {
        log.Clear();
        join::FFJoinSource src(gone);
        EXPECT_EQ(src.ReadHeader(), AVERROR(EINVAL));
        EXPECT_TRUE(log.Contains("Invalid FFJoiner"));
    }
    join::TFFJoiner empty;
    {
        // An empty joiner refuses to open. It reports the reason both through the source and
        // through its own LastError, and it stays unlocked.
        join::FFJoinSource src(empty.Identity());
        EXPECT_EQ(src.ReadHeader(), AVERROR(EINVAL));
        EXPECT_TRUE(log.Contains("FFJoiner is empty."));
        EXPECT_EQ(empty.LastError(), "FFJoiner is empty.");
        EXPECT_FALSE(empty.Locked());
    }
}

// Each flag removes only its own kind; both leave nothing to read.
TEST(JoinReaderDisable, DisabledKindNeverLeavesTheJoiner)
{
    struct Case {
        bool noVideo, noAudio;
    };
    // The second clip has no audio. With audio disabled, video comes from both clips: 25 frames (5
    // s at 5 fps) plus 50 (2 s at 25 fps). With video disabled, only the first clip gives packets.
    for (Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.noVideo ? "DisableVideo" : "DisableAudio");
        join::TFFJoiner joiner;
        ASSERT_GE(joiner.AddFile(Fixture("join_5s_64x48_5fps.mp4")), 0);
        ASSERT_GE(joiner.AddFile(Fixture("join_white_portrait_360x640_25fps_2s_noaudio.mp4")), 0);
        joiner.SetDisableVideo(c.noVideo);
        joiner.SetDisableAudio(c.noAudio);
        join::FFJoinSource src(joiner.Identity());
        ASSERT_EQ(src.ReadHeader(), 0);
        ASSERT_EQ(src.Header().Streams.size(), 1u);
        EXPECT_EQ(src.VideoStreamIndex() >= 0, !c.noVideo);
        EXPECT_EQ(src.AudioStreamIndex() >= 0, !c.noAudio);
        const AVMediaType kept = c.noVideo ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
        EXPECT_EQ(src.Header().Streams[0].Type(), kept);
        int end = 0;
        const std::vector<Pkt> pkts = ReadAll(src, joiner, &end);
        EXPECT_EQ(end, AVERROR_EOF);
        int v = 0, a = 0;
        for (const Pkt& p : pkts)
            (p.stream == src.VideoStreamIndex() ? v : a) += 1;
        EXPECT_EQ(v, c.noVideo ? 0 : 25 + 50);
        EXPECT_EQ(a > 0, !c.noAudio);
        EXPECT_EQ(a + v, int(pkts.size()));
    }
    LogCapture log;
    join::TFFJoiner joiner;
    ASSERT_GE(joiner.AddFile(Fixture("join_5s_64x48_5fps.mp4")), 0);
    joiner.SetDisableVideo(true);
    joiner.SetDisableAudio(true);
    // With both kinds disabled, no stream is left. Opening fails, and the joiner stays unlocked.
    join::FFJoinSource src(joiner.Identity());
    EXPECT_EQ(src.ReadHeader(), AVERROR(EINVAL));
    EXPECT_TRUE(log.Contains("no video/audio"));
    EXPECT_FALSE(joiner.Locked());
}

TEST(JoinReaderReset, ResetMarksTheReaderAndItsCloseLeavesTheJoinerAlone)
{
    LogCapture log;
    join::TFFJoiner joiner;
    ASSERT_GE(joiner.AddFile(Fixture("join_5s_64x48_5fps.mp4")), 0);
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    ASSERT_GE(ReadOne(src, nullptr), 0);
    // Reset while a source is open unlocks and empties the joiner. The source's later reads and
    // seeks then answer EIO.
    joiner.Reset();
    EXPECT_FALSE(joiner.Locked());
    EXPECT_EQ(joiner.InputCount(), 0);
    EXPECT_EQ(ReadOne(src, nullptr), AVERROR(EIO));
    EXPECT_TRUE(log.Contains("FFJoiner has been reset."));
    EXPECT_EQ(src.Seek(0, 0), AVERROR(EIO));

    // The joiner is filled and opened anew; the old reader's close must not touch it.
    ASSERT_GE(joiner.AddFile(Fixture("join_8s_64x48_5fps.mp4")), 0);
    join::FFJoinSource fresh(joiner.Identity());
    ASSERT_EQ(fresh.ReadHeader(), 0);
    // The stale source's close must not release the lock that the fresh source holds; only
    // fresh.Close releases it.
    src.Close();
    EXPECT_TRUE(joiner.Locked());
    ASSERT_GE(ReadOne(fresh, nullptr), 0);
    fresh.Close();
    EXPECT_FALSE(joiner.Locked());
}

TEST(JoinReaderReset, DestroyingTheJoinerDetachesItsReader)
{
    auto joiner = std::make_unique<join::TFFJoiner>();
    ASSERT_GE(joiner->AddFile(Fixture("join_5s_64x48_5fps.mp4")), 0);
    join::FFJoinSource src(joiner->Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    // Destroying the joiner under an open source makes its reads answer EIO. The Close below must
    // still be callable.
    joiner.reset();
    EXPECT_EQ(ReadOne(src, nullptr), AVERROR(EIO));
    src.Close();
}

// A worker reads as the encoder does while the GUI thread resets at random
// moments: a reset never frees an input under a read, and once it returns every
// later read fails cleanly.
TEST(JoinReaderReset, ResetWhileAWorkerReads)
{
    join::TFFJoiner joiner;
    // All rounds reuse one joiner, each refilled after the previous round's Reset emptied it.
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ASSERT_GE(joiner.AddFile(Fixture("join_10s_64x48_5fps.mp4")), 0);
        ASSERT_GE(joiner.AddFile(Fixture("join_white_640x480_25fps_2s.mp4")), 0);
        join::FFJoinSource src(joiner.Identity());
        ASSERT_EQ(src.ReadHeader(), 0);
        std::atomic<int> packets{0};
        std::atomic<bool> resetDone{false};
        std::atomic<int> readsAfterReset{0};
        std::atomic<int> badAfterReset{0};
        std::atomic<bool> workerDone{false};
        std::thread worker([&] {
            // Sets workerDone on every way out of the thread, including the early returns.
            struct Done {
                std::atomic<bool>& flag;
                ~Done() { flag = true; }
            } done{workerDone};
            for (;;) {
                // Sampled before the read, so a read counted as after the reset began after Reset
                // had returned, because resetDone is set only then.
                const bool wasReset = resetDone.load();
                media::PacketPtr p = media::makePacket();
                const int ret = src.ReadPacket(*p);
                if (wasReset) {
                    ++readsAfterReset;
                    if (ret != AVERROR(EIO))
                        ++badAfterReset;
                    // The worker ends after four reads that followed the reset.
                    if (readsAfterReset > 3)
                        return;
                }
                // Any error other than EAGAIN, EIO or EOF ends the worker. EOF before the reset
                // sleeps briefly and polls again, so the worker is still reading when Reset comes.
                if (ret >= 0)
                    ++packets;
                else if (ret != AVERROR(EAGAIN) && ret != AVERROR(EIO) && ret != AVERROR_EOF)
                    return;
                if (ret == AVERROR_EOF && !wasReset)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        // Let the worker get going, by a different amount each round.
        while (packets.load() < (round * 7) % 60 && !workerDone)
            std::this_thread::yield();
        // The wait before this point is (round * 7) % 60 packets: round 8 waits for 56, round 9
        // for 3. It ends early if the worker has already stopped.
        joiner.Reset();
        EXPECT_EQ(joiner.InputCount(), 0);
        EXPECT_FALSE(joiner.Locked());
        resetDone = true;
        worker.join();
        // Any result other than EIO from a read that started after the reset counts as bad.
        EXPECT_EQ(badAfterReset.load(), 0);
        src.Close();
        EXPECT_FALSE(joiner.Locked());
    }
}

// Audio that outlasts its file's stated duration (a program stream), or comes
// several frames to a packet without times (ASF): the joined audio still never
// runs backwards, and no input's audio spills into the next one's span.
TEST(JoinReaderBoundaries, AudioNeverRunsBackwards)
{
    for (const char* name : {"mpg_mpeg1_mp2_programstream.mpg", "asf_msmpeg4v3_wmav2.asf"}) {
        SCOPED_TRACE(name);
        const QString file = testsupport::sharedMedia(name);
        // GTEST_SKIP returns from the whole test, so a missing first sample also skips the second.
        if (file.isEmpty())
            GTEST_SKIP() << "shared sample missing";
        join::TFFJoiner joiner;
        ASSERT_EQ(joiner.AddFile(file), 0) << joiner.LastError().toStdString();
        ASSERT_EQ(joiner.AddFile(Fixture("join_5s_64x48_5fps.mp4")), 1);
        // The first input's stated length, which no packet of input 0 may pass.
        const int64_t span = joiner.Input(0)->FileStreamInfo().Duration;
        join::FFJoinSource src(joiner.Identity());
        ASSERT_EQ(src.ReadHeader(), 0);
        int end = 0;
        const std::vector<Pkt> pkts = ReadAll(src, joiner, &end);
        EXPECT_EQ(end, AVERROR_EOF);
        // Starting at INT64_MIN lets the first packet pass. After that, each audio packet must
        // start no earlier than the end of the one before, so packets may not overlap either.
        int64_t audioEnd = INT64_MIN;
        int64_t lastVideo = INT64_MIN;
        int audio = 0;
        for (const Pkt& p : pkts) {
            if (p.stream == src.AudioStreamIndex()) {
                ++audio;
                EXPECT_GE(p.pts, audioEnd);
                audioEnd = p.pts + p.duration;
                if (p.input == 0)
                    EXPECT_LE(audioEnd, span);
            } else {
                EXPECT_GE(p.pts, lastVideo);
                lastVideo = p.pts;
                if (p.input == 0)
                    EXPECT_LT(p.pts, span);
            }
        }
        EXPECT_GT(audio, 10);
    }
}

// An input that fails on the reading thread (here its sound cannot be
// converted to the joiner's channel count) leaves its reason in LastError(),
// which the caller's thread reads while the reading goes on.
TEST(JoinReaderErrors, InputFailureOnTheWorkerReachesTheCaller)
{
    join::TFFJoiner joiner;
    const QString first = Fixture("join_5s_64x48_5fps.mp4");
    const QString second = Fixture("join_8s_64x48_5fps.mp4");
    ASSERT_EQ(joiner.AddFile(first), 0);
    ASSERT_EQ(joiner.AddFile(second), 1);
    // The reading still reaches EOF, since only the failing input's audio is affected.
    joiner.SetDesireAudioChannels(100);  // more than the resampler takes
    join::FFJoinSource src(joiner.Identity());
    ASSERT_EQ(src.ReadHeader(), 0);
    std::atomic<bool> done{false};
    int end = 0;
    std::thread worker([&] {
        ReadAll(src, joiner, &end);
        done = true;
    });
    // What the caller's thread sees while the worker reads.
    QString seen;
    // Polls LastError from this thread while the worker reads. seen may stay empty if the error
    // appears after the last poll, so only its text is checked.
    while (!done) {
        const QString text = joiner.LastError();
        if (seen.isEmpty() && !text.isEmpty())
            seen = text;
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(end, AVERROR_EOF);
    EXPECT_TRUE(seen.isEmpty() || seen.contains("Could not convert the audio of")) << seen.toStdString();
    const QString last = joiner.LastError();
    // The final error names the second file.
    EXPECT_TRUE(last.contains("Could not convert the audio of " + second)) << last.toStdString();
    src.Close();
}
