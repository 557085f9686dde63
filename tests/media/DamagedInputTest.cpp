// Damaged input, in the manner of a file trasher: copies of small clean files
// of each container kind get random byte bursts, flipped bits in their
// headers, a cut-off end or a zeroed block (fixed seeds, so every run sees
// the same damage). The probe, a stream-copy task, a re-encode task and the
// player then each have to end, by success or by a clear error, within a
// bound and without a crash or a sanitizer report.
#include "EncoderTestKit.h"
#include "media/AudioOutput.h"
#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"
#include "media/TFFPlayer.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace testsupport;

namespace {

// Each step gets this long; a working step takes a fraction of it, also
// under a sanitizer on a loaded machine.
constexpr int kBoundMs = 20000;

const QString kCopy = QStringLiteral(" -c copy");
const QString kReencode = QStringLiteral(" -c:v mpeg4 -b:v 200k -c:a mp2 -b:a 64k");

struct Damage {
    const char* name;
    unsigned seed;
    std::function<void(QByteArray&, std::mt19937&)> apply;
};

// std::mt19937's sequence is fixed by the standard; the distributions are
// not, so positions are taken by modulo.
qsizetype below(std::mt19937& rng, qsizetype n) { return n > 0 ? qsizetype(rng() % uint32_t(n)) : 0; }

const std::vector<Damage>& damages()
{
    static const std::vector<Damage> all = {
        // Bursts of random bytes anywhere in the file.
        {"bursts", 1, [](QByteArray& d, std::mt19937& rng) {
             for (int i = 0; i < 12; ++i) {
                 const qsizetype at = below(rng, d.size());
                 const qsizetype len = 1 + below(rng, 64);
                 for (qsizetype k = at; k < std::min(d.size(), at + len); ++k)
                     d[k] = char(rng() & 0xff);
             }
         }},
        {"bursts", 2, [](QByteArray& d, std::mt19937& rng) {
             for (int i = 0; i < 40; ++i) {
                 const qsizetype at = below(rng, d.size());
                 for (qsizetype k = at; k < std::min(d.size(), at + 8); ++k)
                     d[k] = char(rng() & 0xff);
             }
         }},
        {"bursts", 6, [](QByteArray& d, std::mt19937& rng) {
             for (int i = 0; i < 4; ++i) {
                 const qsizetype at = below(rng, d.size());
                 for (qsizetype k = at; k < std::min(d.size(), at + 512); ++k)
                     d[k] = char(rng() & 0xff);
             }
         }},
        // Flipped bits where the container and codec headers are.
        {"header_bits", 3, [](QByteArray& d, std::mt19937& rng) {
             const qsizetype span = std::min<qsizetype>(d.size(), 4096);
             for (int i = 0; i < 24; ++i)
                 d[below(rng, span)] ^= char(1u << (rng() % 8));
         }},
        {"header_bits", 7, [](QByteArray& d, std::mt19937& rng) {
             const qsizetype span = std::min<qsizetype>(d.size(), 1024);
             for (int i = 0; i < 6; ++i)
                 d[below(rng, span)] ^= char(1u << (rng() % 8));
         }},
        // The end is missing (an interrupted download or recording), or all
        // but the headers and the first frames.
        {"truncated", 4, [](QByteArray& d, std::mt19937&) { d.truncate(d.size() * 55 / 100); }},
        {"truncated", 8, [](QByteArray& d, std::mt19937&) { d.truncate(d.size() / 10); }},
        // A block of zeros in the middle (a bad sector).
        {"zeroed", 5, [](QByteArray& d, std::mt19937&) {
             const qsizetype at = d.size() * 2 / 5;
             for (qsizetype k = at; k < std::min(d.size(), at + 8192); ++k)
                 d[k] = 0;
         }},
    };
    return all;
}

QString damagedCopy(const QString& source, const Damage& damage, const QTemporaryDir& dir)
{
    QFile in(source);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << source.toStdString();
    QByteArray data = in.readAll();
    std::mt19937 rng(damage.seed);
    damage.apply(data, rng);
    const QFileInfo fi(source);
    const QString path =
        dir.filePath(QStringLiteral("%1_%2%3.%4").arg(fi.completeBaseName(), damage.name).arg(damage.seed).arg(fi.suffix()));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    return path;
}

// Opens, reads the facts, decodes every frame, seeks to the middle and draws a picture.
void probe(const QString& file)
{
    media::TFFDecoder dec;
    if (!dec.OpenFile(file)) {
        EXPECT_FALSE(dec.LastErrorMessage().isEmpty()) << "failed to open without a reason";
        return;
    }
    const int64_t duration = dec.FileStreamInfo().Duration;
    dec.VideoStreamInfo(dec.VideoStreamIndex());
    if (dec.VideoStreamIndex() < 0)
        return;
    int frames = 0;
    while (frames < 1000 && dec.DecodeNext())
        ++frames;
    EXPECT_LT(frames, 1000) << "a 2 s clip decodes to endless frames";
    if (duration > 0 && dec.Seek(0, duration / 2) && dec.DecodeNext()) {
        QImage picture;
        dec.CopyPicture(picture);
    }
    if (dec.Seek(AVSEEK_FLAG_BACKWARD, 0))
        dec.DecodeNext();
}

// One encoder task to its final report: it completes, or fails (at set-up
// or while running) with a message. Returns whether it completed.
bool runTask(const QString& input, const QString& output, const QString& options)
{
    SCOPED_TRACE(options.toStdString());
    media::TFFEncoder encoder;
    const QString setup = enctest::addTask(encoder, input, QString(), output, options);
    if (!setup.isEmpty())
        return false;  // refused at set-up, with this text
    std::vector<media::TTerminateInfo> ends;
    QEventLoop loop;
    QObject::connect(&encoder, &media::TFFEncoder::OnTerminate, &loop, [&](const media::TTerminateInfo& t) {
        ends.push_back(t);
        if (t.TaskIndex < 0)
            loop.quit();
    });
    bool timedOut = false;
    QTimer::singleShot(kBoundMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    encoder.StartTask(1);
    loop.exec();
    if (timedOut)
        encoder.Stop(true);
    EXPECT_FALSE(timedOut) << "the task did not end within " << kBoundMs << " ms";
    EXPECT_EQ(ends.size(), 2u);
    if (ends.empty())
        return false;
    if (ends[0].Failed)
        EXPECT_FALSE(ends[0].ErrorMessage.isEmpty()) << "a failure without a reason";
    else
        EXPECT_TRUE(ends[0].Completed);
    return ends[0].Completed;
}

// Pulls sound on a timer, as a device would, so the player's audio path runs too.
class PullingAudio : public media::IAudioOutput {
public:
    bool start(int& rate, int& channels, media::IAudioSource* source) override
    {
        bytes_ = qint64(rate / 50) * channels * 2;
        source_ = source;
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] {
            std::vector<char> buf(static_cast<size_t>(bytes_));
            source_->readAudio(buf.data(), bytes_);
        });
        timer_->start(20);
        return true;
    }
    void stop() override { timer_.reset(); }
    void suspend() override {}
    void resume() override {}
    int64_t latency() const override { return 0; }

private:
    std::unique_ptr<QTimer> timer_;
    media::IAudioSource* source_ = nullptr;
    qint64 bytes_ = 0;
};

bool waitFor(const std::function<bool()>& done)
{
    QTimer wake;
    wake.start(5);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > kBoundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Open, an exact seek to the middle, a few moments of playing, close; every
// wait is bounded. A file with nothing decodable fails to open; a seek ends
// in a position report, also when it finds no frame.
void play(const QString& file)
{
    media::TFFPlayer player([] { return std::make_unique<PullingAudio>(); });
    bool opened = false, failed = false, ended = false;
    int64_t duration = -1;
    int positions = 0;
    QObject::connect(&player, &media::TFFPlayer::OnFileOpen, &player, [&](int64_t d, int, int, int, int) {
        opened = true;
        duration = d;
    });
    QObject::connect(&player, &media::TFFPlayer::OnOpenFailed, &player, [&] { failed = true; });
    QObject::connect(&player, &media::TFFPlayer::OnPosition2, &player, [&](int64_t, int64_t) { ++positions; });
    QObject::connect(&player, &media::TFFPlayer::OnState, &player,
                     [&](media::TPlayState state) { ended |= state == media::psEnd; });
    player.Open(file, nullptr, true);
    EXPECT_TRUE(waitFor([&] { return opened || failed; })) << "neither OnFileOpen nor OnOpenFailed";
    if (!opened) {
        EXPECT_FALSE(player.LastErrorMessage().isEmpty()) << "a failed open without a reason";
        return;
    }
    const int before = positions;
    player.Seek(0, duration > 0 ? duration / 2 : 0);
    EXPECT_TRUE(waitFor([&] { return positions > before || failed; })) << "no position report after a seek";
    player.Resume();
    const int playing = positions;
    // Plays on, or reaches the end, and is closed while it runs.
    EXPECT_TRUE(waitFor([&] { return positions > playing + 3 || ended || failed; })) << "stuck while playing";
    player.Close();
}

class DamagedInput : public ::testing::TestWithParam<QString> { };

TEST_P(DamagedInput, ProbeAndTasksEndWithinABound)
{
    const QString source = fixture(GetParam());
    QTemporaryDir dir;
    // The undamaged source goes through both tasks: the sweep's tasks are sound.
    const QString ext = QFileInfo(source).suffix();
    ASSERT_TRUE(runTask(source, dir.filePath("copy_clean." + ext), kCopy));
    ASSERT_TRUE(runTask(source, dir.filePath("re_clean.mkv"), kReencode));
    for (const Damage& damage : damages()) {
        const QString file = damagedCopy(source, damage, dir);
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        QElapsedTimer t;
        t.start();
        probe(file);
        EXPECT_LT(t.elapsed(), kBoundMs) << "probe";
        const QString base = QFileInfo(file).completeBaseName();
        runTask(file, dir.filePath("copy_" + base + "." + ext), kCopy);
        runTask(file, dir.filePath("re_" + base + ".mkv"), kReencode);
    }
}

TEST_P(DamagedInput, PlayerEndsEveryStepWithinABound)
{
    const QString source = fixture(GetParam());
    QTemporaryDir dir;
    for (const Damage& damage : damages()) {
        const QString file = damagedCopy(source, damage, dir);
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        play(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedInput,
    ::testing::Values(QStringLiteral("dmg_h264_aac.mp4"), QStringLiteral("dmg_vp8_vorbis.mkv"),
                      QStringLiteral("dmg_mpeg4_mp3.avi"), QStringLiteral("dmg_mpeg2_mp2.ts"),
                      QStringLiteral("dmg_theora_vorbis.ogv"), QStringLiteral("dmg_flv1_mp3.flv")),
    [](const ::testing::TestParamInfo<QString>& info) {
        return QFileInfo(info.param).completeBaseName().mid(4).toStdString();
    });

} // namespace
