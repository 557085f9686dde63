#include "media/AudioOutput.h"
#include "media/TFFPlayer.h"
#include "support/TestSupport.h"
#include "ui/media/DesktopPlayerOutputs.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

using media::TFFDecoder;
using media::TFFPlayer;
using namespace testsupport;

namespace {

// Processes events until done() or the guard expires (a hang, not a timing check).
bool waitFor(const std::function<bool()>& done, int guardMs = 20000)
{
    // Sleeps between events (a short timer guarantees a wake-up), so the
    // waiting itself costs no CPU.
    QTimer wake;
    wake.start(2);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Counts the player's ticks: each one is a look at the frame queue, where a
// due frame would be shown.
class TickCounter : public QObject {
public:
    explicit TickCounter(TFFPlayer& p) : timer_(p.findChild<QTimer*>()) { timer_->installEventFilter(this); }
    ~TickCounter() override { timer_->removeEventFilter(this); }
    int ticks = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Timer)
            ++ticks;
        return false;
    }

private:
    QTimer* timer_;
};

// True when nothing can come from the player any more without a call: no tick
// is due, and the reports its threads posted before they were joined have
// been delivered.
bool settled(TFFPlayer& p)
{
    QCoreApplication::sendPostedEvents();
    return !p.findChild<QTimer*>()->isActive();
}

// Everything the player reports, in order.
struct Recorder {
    struct Event {
        enum Kind { Open, Failed, Position, State } kind;
        int64_t a = 0, b = 0;
        int w = 0, h = 0, sw = 0, sh = 0;
    };
    std::vector<Event> events;

    explicit Recorder(TFFPlayer& p)
    {
        QObject::connect(&p, &TFFPlayer::OnFileOpen, &p, [this](int64_t d, int w, int h, int sw, int sh) {
            events.push_back({Event::Open, d, 0, w, h, sw, sh});
        });
        QObject::connect(&p, &TFFPlayer::OnOpenFailed, &p, [this] { events.push_back({Event::Failed}); });
        QObject::connect(&p, &TFFPlayer::OnPosition2, &p,
            [this](int64_t pts, int64_t bytes) { events.push_back({Event::Position, pts, bytes}); });
        QObject::connect(&p, &TFFPlayer::OnState, &p,
            [this](media::TPlayState s) { events.push_back({Event::State, int64_t(s)}); });
    }
    int count(Event::Kind k) const
    {
        return int(std::count_if(events.begin(), events.end(), [k](const Event& e) { return e.kind == k; }));
    }
    bool hasState(media::TPlayState s) const
    {
        return std::any_of(events.begin(), events.end(),
            [s](const Event& e) { return e.kind == Event::State && e.a == int64_t(s); });
    }
    const Event* last(Event::Kind k) const
    {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == k)
                return &*it;
        return nullptr;
    }
    // Runs action and waits for the position report that follows it.
    bool after(const std::function<void()>& action, int64_t& pts, int64_t& bytes)
    {
        const int before = count(Event::Position);
        action();
        if (!waitFor([&] { return count(Event::Position) > before || count(Event::Failed) > 0; }))
            return false;
        if (count(Event::Position) == before)
            return false;
        pts = last(Event::Position)->a;
        bytes = last(Event::Position)->b;
        return true;
    }
};

// An audio device double: pulls on a timer at the real rate and keeps what it heard.
class AudioDouble : public media::IAudioOutput {
public:
    bool start(int& rate, int& channels, media::IAudioSource* source) override
    {
        rate_ = rate;
        channels_ = channels;
        source_ = source;
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(10);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { pull(); });
        timer_->start();
        return true;
    }
    void stop() override { timer_.reset(); }
    void suspend() override { suspended_ = true; }
    void resume() override { suspended_ = false; }
    int64_t latency() const override { return 0; }

    void pull()
    {
        if (suspended_ || !source_)
            return;
        std::vector<int16_t> buf(size_t(rate_ / 100) * channels_);
        const qint64 got = source_->readAudio(reinterpret_cast<char*>(buf.data()), qint64(buf.size() * 2));
        buf.resize(size_t(got / 2));
        heard.insert(heard.end(), buf.begin(), buf.end());
    }
    // Largest amplitude heard from sample index `from` on.
    int peakFrom(size_t from) const
    {
        int peak = 0;
        for (size_t i = from; i < heard.size(); ++i)
            peak = std::max(peak, std::abs(int(heard[i])));
        return peak;
    }

    std::vector<int16_t> heard;
    int rate_ = 0, channels_ = 0;

private:
    media::IAudioSource* source_ = nullptr;
    std::unique_ptr<QTimer> timer_;
    bool suspended_ = false;
};

TFFPlayer::AudioOutputFactory noDevice() { return {}; }

struct PlayerFixture {
    QWidget panel;
    TFFPlayer player;
    Recorder rec{player};

    explicit PlayerFixture(TFFPlayer::AudioOutputFactory audio = noDevice()) : player(std::move(audio))
    {
        media::InstallDesktopPlayerOutputs();  // the panel is painted as in the program
        panel.resize(488, 289);
    }
    bool open(const QString& file, bool paused = true)
    {
        player.Open(file, &panel, paused);
        return waitFor([&] {
            return rec.count(Recorder::Event::Failed) > 0 ||
                   (rec.count(Recorder::Event::Open) > 0 && (!paused || rec.count(Recorder::Event::Position) > 0 ||
                                                                player.FrameWidth() < 0));
        }) && rec.count(Recorder::Event::Open) == 1;
    }
};

// Frame time and picture of the probe decoder after an exact or keyframe seek.
struct Reference {
    int64_t time = 0;
    QImage picture;
};

Reference decoderFrame(const QString& file, int flags, int64_t t)
{
    TFFDecoder dec;
    Reference r;
    EXPECT_TRUE(dec.OpenFile(file));
    EXPECT_TRUE(dec.Seek(flags, t));
    EXPECT_TRUE(dec.DecodeNext());
    r.time = dec.FrameTime();
    dec.CopyPicture(r.picture);
    return r;
}

double pictureDiff(const QImage& a, const QImage& bFull)
{
    const QImage b = bFull.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

std::vector<int64_t> frameTimes(const QString& file)
{
    TFFDecoder dec;
    EXPECT_TRUE(dec.OpenFile(file));
    std::vector<int64_t> times;
    while (dec.DecodeNext())
        times.push_back(dec.FrameTime());
    return times;
}

} // namespace

// The open event reports what the probe decoder finds, and the first picture
// follows it; the source information agrees.
TEST(TFFPlayerTest, OpenEventValues)
{
    const QStringList files = {fixture("player_h264_aac_gop50_10s.mp4"), fixture("player_rotated_320x180.mp4"),
        fixture("h264_raw_320x240_25fps_2s.h264"), fixture("player_h264_mp2_gop25_6s.ts"),
        fixture("audio_only_2s.mp3"), fixture("noduration_vp8_opus_3s.webm"),
        fixture("fragmented_allones_duration_1s.mp4")};
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        PlayerFixture f;
        ASSERT_TRUE(f.open(file)) << f.player.LastErrorMessage().toStdString();
        TFFDecoder dec;
        ASSERT_TRUE(dec.OpenFile(file));
        const media::TVideoStreamInfo info = dec.VideoStreamInfo(dec.VideoStreamIndex());
        const Recorder::Event& open = *f.rec.last(Recorder::Event::Open);
        EXPECT_EQ(open.a, dec.FileStreamInfo().Duration);
        EXPECT_EQ(open.w, info.Width);
        EXPECT_EQ(open.h, info.Height);
        EXPECT_EQ(f.player.FrameWidth(), info.Width);
        EXPECT_EQ(f.player.FrameHeight(), info.Height);
        EXPECT_EQ(f.player.FileName(), file);
        EXPECT_EQ(f.player.FormatName(), dec.FormatName());
        EXPECT_EQ(f.player.Decoder().FileSize(), QFileInfo(file).size());
        EXPECT_EQ(f.player.FrameRate().num, info.FrameRateNum);
        EXPECT_EQ(f.player.FrameRate().den, info.FrameRateDen);
        EXPECT_TRUE(f.player.Paused());
        if (info.Width > 0) {
            // Fitted into 488x289 with the aspect kept.
            const QSize fitted = QSize(info.Width, info.Height).scaled(488, 289, Qt::KeepAspectRatio);
            EXPECT_EQ(open.sw, fitted.width());
            EXPECT_EQ(open.sh, fitted.height());
            // The first picture is the file's first frame, reported after the open event.
            ASSERT_TRUE(dec.DecodeNext());
            ASSERT_EQ(f.rec.events.front().kind, Recorder::Event::Open);
            ASSERT_NE(f.rec.last(Recorder::Event::Position), nullptr);
            EXPECT_EQ(f.rec.last(Recorder::Event::Position)->a, dec.FrameTime());
            EXPECT_EQ(f.player.Position(), dec.FrameTime());
            QImage shown = f.player.CurrentFrame();
            ASSERT_FALSE(shown.isNull());
            // Converted to the size it is drawn at, so painting never scales it,
            // and turned upright as the probe decoder turns it.
            EXPECT_EQ(QSize(shown.width(), shown.height()), fitted);
            QImage upright;
            ASSERT_TRUE(dec.CopyPicture(upright));
            EXPECT_LT(pictureDiff(shown, upright), 8.0);
            // The panel shows it (painted through the panel's own paint event).
            const QImage grabbed = f.panel.grab().toImage();
            const QRect area(QPoint((488 - fitted.width()) / 2, (289 - fitted.height()) / 2), fitted);
            EXPECT_NE(grabbed.pixel(area.center()), QColor(Qt::black).rgb());
        } else {
            EXPECT_EQ(open.w, -1);
        }
        f.player.Close(true);
        EXPECT_TRUE(f.player.FileName().isEmpty());
        EXPECT_TRUE(f.rec.hasState(media::psStop));
    }
}

// A seek with flags 0 while paused shows the frame at the target, the same
// one the probe decoder finds; BACKWARD shows the keyframe at or before.
TEST(TFFPlayerTest, ExactAndKeyframeSeekShowRightFrame)
{
    for (const char* name : {"player_h264_aac_gop50_10s.mp4", "player_h264_mp2_gop25_6s.ts"}) {
        const QString file = fixture(name);
        SCOPED_TRACE(name);
        PlayerFixture f;
        ASSERT_TRUE(f.open(file));
        const std::vector<int64_t> times = frameTimes(file);
        ASSERT_GT(times.size(), 120u);
        const int64_t step = times[1] - times[0];
        const std::vector<int64_t> targets = {times[37] + step / 2, times[50], times[50] - 1, times[99],
            times[3], times[times.size() - 1], times[61] + 1};
        for (int64_t t : targets) {
            SCOPED_TRACE(t);
            const Reference ref = decoderFrame(file, 0, t);
            int64_t pts = 0, bytes = 0;
            ASSERT_TRUE(f.rec.after([&] { f.player.Seek(0, t); }, pts, bytes));
            EXPECT_EQ(pts, ref.time);
            EXPECT_EQ(f.player.Position(), ref.time);
            // The picture is that frame's, not a neighbour's.
            const size_t i = std::find(times.begin(), times.end(), ref.time) - times.begin();
            ASSERT_LT(i, times.size());
            const Reference neighbour = decoderFrame(file, 0, times[i == 0 ? 1 : i - 1]);
            const double same = pictureDiff(f.player.CurrentFrame(), ref.picture);
            EXPECT_LT(same, 4.0);
            EXPECT_LT(same, pictureDiff(f.player.CurrentFrame(), neighbour.picture));

            const Reference key = decoderFrame(file, AVSEEK_FLAG_BACKWARD, t);
            ASSERT_TRUE(f.rec.after([&] { f.player.Seek(AVSEEK_FLAG_BACKWARD, t); }, pts, bytes));
            EXPECT_EQ(pts, key.time);
        }
        EXPECT_EQ(f.rec.count(Recorder::Event::Failed), 0);
        EXPECT_TRUE(f.player.Paused());
    }
}

// StepFrame shows the next frame; with KeyframeStep the next keyframe.
TEST(TFFPlayerTest, FrameAndKeyframeSteps)
{
    const QString file = fixture("player_h264_aac_gop50_10s.mp4");
    const std::vector<int64_t> times = frameTimes(file);
    PlayerFixture f;
    ASSERT_TRUE(f.open(file));
    EXPECT_EQ(f.player.Position(), times[0]);
    int64_t pts = 0, bytes = 0;
    for (int i = 1; i <= 5; ++i) {
        ASSERT_TRUE(f.rec.after([&] { f.player.StepFrame(); }, pts, bytes));
        EXPECT_EQ(pts, times[i]);
        EXPECT_EQ(f.player.Position(), times[i]);
    }
    EXPECT_TRUE(f.rec.hasState(media::psStep));

    f.player.SetKeyframeStep(true);
    for (int64_t key : {2000000, 4000000, 6000000}) {
        ASSERT_TRUE(f.rec.after([&] { f.player.StepFrame(); }, pts, bytes));
        EXPECT_EQ(pts, key);
        EXPECT_EQ(f.player.Position(), key);
    }
    // Frame steps go on from the keyframe.
    f.player.SetKeyframeStep(false);
    ASSERT_TRUE(f.rec.after([&] { f.player.StepFrame(); }, pts, bytes));
    EXPECT_EQ(pts, 6040000);

    // After an exact seek the step continues from the frame shown.
    ASSERT_TRUE(f.rec.after([&] { f.player.Seek(0, 3330000); }, pts, bytes));
    EXPECT_EQ(pts, 3320000);
    ASSERT_TRUE(f.rec.after([&] { f.player.StepFrame(); }, pts, bytes));
    EXPECT_EQ(pts, 3360000);
    EXPECT_TRUE(f.player.Paused());
}

// A raw stream has no duration: the editor works in bytes. Byte seeks land
// inside the file, and the reports carry both the time and the byte offset.
TEST(TFFPlayerTest, ByteModeWithoutDuration)
{
    const QString file = fixture("h264_raw_320x240_25fps_2s.h264");
    const std::vector<int64_t> times = frameTimes(file);
    PlayerFixture f;
    ASSERT_TRUE(f.open(file));
    EXPECT_LT(f.rec.last(Recorder::Event::Open)->a, 0);
    const int64_t size = f.player.Decoder().FileSize();
    ASSERT_GT(size, 0);

    int64_t pts = 0, bytes = 0;
    ASSERT_TRUE(f.rec.after([&] { f.player.Seek(AVSEEK_FLAG_BYTE, size / 2); }, pts, bytes));
    EXPECT_GE(bytes, size / 2);
    EXPECT_LT(bytes, size);
    EXPECT_GT(pts, times.front());
    EXPECT_LE(pts, times.back());
    EXPECT_EQ(f.player.Position(), pts);
    EXPECT_NE(std::find(times.begin(), times.end(), pts), times.end());

    int64_t pts2 = 0, bytes2 = 0;
    ASSERT_TRUE(f.rec.after([&] { f.player.StepFrame(); }, pts2, bytes2));
    EXPECT_GT(pts2, pts);
    EXPECT_GT(bytes2, bytes);

    ASSERT_TRUE(f.rec.after([&] { f.player.Seek(AVSEEK_FLAG_BYTE, 0); }, pts, bytes));
    EXPECT_EQ(pts, times.front());
    EXPECT_EQ(bytes, 0);
}

// Playing runs through the file with rising positions and ends with psEnd;
// pause stops the reports, resume starts them again.
TEST(TFFPlayerTest, PlayPauseResumeAndEnd)
{
    const QString file = fixture("h264_aac_640x480_25fps_4s_gop25.mp4");
    PlayerFixture f;
    ASSERT_TRUE(f.open(file, true));
    f.player.TogglePause();
    EXPECT_FALSE(f.player.Paused());
    EXPECT_TRUE(f.rec.hasState(media::psResume));
    ASSERT_TRUE(waitFor([&] { return f.player.Position() >= 1000000; }));
    f.player.Pause();
    EXPECT_TRUE(f.player.Paused());
    EXPECT_TRUE(f.rec.hasState(media::psPause));
    const int64_t held = f.player.Position();
    const int reports = f.rec.count(Recorder::Event::Position);
    // Paused, the player goes on looking at its queue, where frames keep
    // coming; twenty looks span several frames of 25 fps, none of them shown.
    TickCounter ticks(f.player);
    ASSERT_TRUE(waitFor([&] { return ticks.ticks >= 20; }));
    EXPECT_EQ(f.player.Position(), held);
    EXPECT_EQ(f.rec.count(Recorder::Event::Position), reports);

    f.player.TogglePause();
    ASSERT_TRUE(waitFor([&] { return f.rec.hasState(media::psEnd); }));
    EXPECT_EQ(f.player.Position(), 3960000);
    int64_t prev = -1;
    for (const auto& e : f.rec.events)
        if (e.kind == Recorder::Event::Position) {
            EXPECT_GT(e.a, prev);
            prev = e.a;
        }
    EXPECT_FALSE(f.player.Paused()) << "the editor pauses on psEnd itself";

    // Playing again from the start, unpaused open.
    PlayerFixture g;
    ASSERT_TRUE(g.open(fixture("player_rotated_320x180.mp4"), false));
    EXPECT_TRUE(g.rec.hasState(media::psPlay));
    ASSERT_TRUE(waitFor([&] { return g.rec.hasState(media::psEnd); }));
    EXPECT_EQ(g.player.Position(), 1960000);
}

// Volume and mute act on the very next audio handed to the device; with no
// device the player plays silently on its wall clock.
TEST(TFFPlayerTest, MuteVolumeAndDisableAudio)
{
    AudioDouble* audio = nullptr;
    PlayerFixture f([&audio]() -> std::unique_ptr<media::IAudioOutput> {
        auto a = std::make_unique<AudioDouble>();
        audio = a.get();
        return a;
    });
    ASSERT_TRUE(f.open(fixture("player_h264_aac_gop50_10s.mp4"), false));
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(f.player.AudioActive());
    EXPECT_EQ(audio->rate_, 48000);
    EXPECT_EQ(audio->channels_, 2);
    ASSERT_TRUE(waitFor([&] { return audio->peakFrom(0) > 1000; }));
    const int full = audio->peakFrom(0);

    f.player.SetAudioVolume(32);
    size_t mark = audio->heard.size();
    ASSERT_TRUE(waitFor([&] { return audio->heard.size() > mark + 4800; }));
    EXPECT_LE(audio->peakFrom(mark), full / 4 + 2);
    EXPECT_GE(audio->peakFrom(mark), full / 4 - 400);

    f.player.SetMute(true);
    mark = audio->heard.size();
    ASSERT_TRUE(waitFor([&] { return audio->heard.size() > mark + 4800; }));
    EXPECT_EQ(audio->peakFrom(mark), 0);
    EXPECT_TRUE(f.player.Mute());

    f.player.SetMute(false);
    f.player.SetDisableAudio(true);
    mark = audio->heard.size();
    ASSERT_TRUE(waitFor([&] { return audio->heard.size() > mark + 4800; }));
    EXPECT_EQ(audio->peakFrom(mark), 0);

    f.player.SetDisableAudio(false);
    f.player.SetAudioVolume(128);
    mark = audio->heard.size();
    ASSERT_TRUE(waitFor([&] { return audio->peakFrom(mark) > full / 2; }));

    // No device: still plays, on the wall clock.
    PlayerFixture g;
    ASSERT_TRUE(g.open(fixture("player_h264_aac_gop50_10s.mp4"), false));
    EXPECT_FALSE(g.player.AudioActive());
    ASSERT_TRUE(waitFor([&] { return g.player.Position() > 400000; }));
}

// A file that cannot be opened raises OnOpenFailed and nothing else.
TEST(TFFPlayerTest, UnopenableFileRaisesOnlyOpenFailed)
{
    for (const QString& file : {fixture("not_media.mp4"), fixturesDir() + "/missing.mp4"}) {
        SCOPED_TRACE(file.toStdString());
        PlayerFixture f;
        f.player.Open(file, &f.panel, true);
        ASSERT_TRUE(waitFor([&] { return f.rec.count(Recorder::Event::Failed) > 0; }));
        EXPECT_TRUE(settled(f.player));
        ASSERT_EQ(f.rec.events.size(), 1u);
        EXPECT_EQ(f.rec.events[0].kind, Recorder::Event::Failed);
        EXPECT_TRUE(f.player.LastErrorMessage().contains(file));
        EXPECT_TRUE(f.player.Paused());
        EXPECT_TRUE(f.player.FileName().isEmpty());
        f.player.Seek(0, 1000);
        f.player.StepFrame();
        f.player.TogglePause();
        EXPECT_TRUE(settled(f.player));
        EXPECT_EQ(f.rec.events.size(), 1u);
    }
}

// Open, use and close many times, also closing while an open is under way:
// no stale event arrives and nothing leaks (run under ASan/valgrind).
TEST(TFFPlayerTest, CloseAndReopenManyTimes)
{
    const QStringList files = {fixture("player_h264_aac_gop50_10s.mp4"), fixture("h264_raw_320x240_25fps_2s.h264"),
        fixture("audio_only_2s.mp3"), fixture("player_h264_mp2_gop25_6s.ts")};
    PlayerFixture f([]() -> std::unique_ptr<media::IAudioOutput> { return std::make_unique<AudioDouble>(); });
    for (int i = 0; i < 24; ++i) {
        const QString& file = files[i % files.size()];
        SCOPED_TRACE(i);
        f.rec.events.clear();
        if (i % 3 == 2) {
            // Closed before the open could finish: it must stay silent.
            f.player.Open(file, &f.panel, false);
            f.player.Close(i % 2 == 0);
            f.rec.events.clear();
            EXPECT_TRUE(settled(f.player));
            EXPECT_TRUE(f.rec.events.empty());
            continue;
        }
        ASSERT_TRUE(f.open(file, i % 2 == 0));
        if (f.player.FrameWidth() > 0) {
            int64_t pts, bytes;
            ASSERT_TRUE(f.rec.after([&] { f.player.Seek(0, 1000000); }, pts, bytes));
        }
        f.player.TogglePause();
        if (!f.player.Paused()) {
            // Playing: close once it has shown (or, for sound, reported) more.
            const int reports = f.rec.count(Recorder::Event::Position);
            ASSERT_TRUE(waitFor([&] {
                return f.rec.count(Recorder::Event::Position) > reports || f.rec.hasState(media::psEnd);
            }));
        }
        f.player.Close(i % 4 == 0);
        EXPECT_TRUE(f.rec.hasState(media::psStop));
        const size_t n = f.rec.events.size();
        EXPECT_TRUE(settled(f.player));
        EXPECT_EQ(f.rec.events.size(), n) << "an event arrived after Close";
    }
}

// Every shared sample either opens and survives seeking, stepping and
// playing, or fails to open; none crashes or hangs the player.
TEST(TFFPlayerTest, SharedMediaNeverHang)
{
    const QFileInfoList samples = QDir(sharedMediaDir()).entryInfoList(QDir::Files);
    if (samples.isEmpty())
        GTEST_SKIP() << "no shared media";
    for (const QFileInfo& fi : samples) {
        if (fi.suffix() == "md")
            continue;
        SCOPED_TRACE(fi.fileName().toStdString());
        PlayerFixture f;
        f.player.Open(fi.absoluteFilePath(), &f.panel, true);
        ASSERT_TRUE(waitFor([&] {
            return f.rec.count(Recorder::Event::Failed) > 0 || f.rec.count(Recorder::Event::Open) > 0;
        }));
        if (f.rec.count(Recorder::Event::Failed) > 0)
            continue;
        const int64_t duration = f.rec.last(Recorder::Event::Open)->a;
        int64_t pts, bytes;
        if (f.player.FrameWidth() > 0) {
            ASSERT_TRUE(waitFor([&] { return f.rec.count(Recorder::Event::Position) > 0; }));
            const int64_t target = duration > 0 ? duration / 2 : 0;
            const Reference ref = decoderFrame(fi.absoluteFilePath(), 0, target);
            ASSERT_TRUE(f.rec.after([&] { f.player.Seek(duration > 0 ? 0 : AVSEEK_FLAG_BYTE, duration > 0 ? target : f.player.Decoder().FileSize() / 2); }, pts, bytes));
            if (duration > 0)
                EXPECT_EQ(pts, ref.time);
            f.player.StepFrame();
            waitFor([&] { return f.rec.hasState(media::psStep) || f.rec.hasState(media::psEnd); });
            f.player.SetKeyframeStep(true);
            ASSERT_TRUE(f.rec.after([&] { f.player.StepFrame(); }, pts, bytes));
            ASSERT_TRUE(f.rec.after([&] { f.player.Seek(AVSEEK_FLAG_BACKWARD, target); }, pts, bytes));
        }
        f.player.TogglePause();
        const int reports = f.rec.count(Recorder::Event::Position);
        ASSERT_TRUE(waitFor([&] {
            return f.rec.count(Recorder::Event::Position) > reports || f.rec.hasState(media::psEnd);
        }));
        f.player.Close(true);
    }
}

// A file none of whose streams decodes is not opened: Theora whose setup
// header is damaged, and Vorbis without a packet. With a working sound stream
// the same damaged video opens as sound only.
TEST(TFFPlayerTest, NothingDecodableRaisesOpenFailed)
{
    const std::vector<TFFPlayer::AudioOutputFactory> outputs = {
        noDevice(), []() -> std::unique_ptr<media::IAudioOutput> { return std::make_unique<AudioDouble>(); }};
    for (const auto& output : outputs) {
        PlayerFixture f(output);
        f.player.Open(fixture("player_theora_nothing_decodable.ogg"), &f.panel, true);
        ASSERT_TRUE(waitFor([&] { return f.rec.count(Recorder::Event::Failed) > 0; }));
        EXPECT_EQ(f.rec.count(Recorder::Event::Open), 0);
        EXPECT_FALSE(f.player.LastErrorMessage().isEmpty());

        PlayerFixture g(output);
        ASSERT_TRUE(g.open(fixture("player_theora_bad_video.ogg")));
        EXPECT_EQ(g.rec.last(Recorder::Event::Open)->w, -1);
        EXPECT_GT(g.rec.last(Recorder::Event::Open)->a, 1900000);
    }
}

// Every seek and every step ends in a position report, also where there is
// no frame to show: sound only, past the last frame, past the last keyframe.
TEST(TFFPlayerTest, EverySeekAndStepEndsInPositionReport)
{
    struct Action {
        const char* name;
        std::function<void(TFFPlayer&)> run;
    };
    const std::vector<Action> actions = {
        {"exact seek", [](TFFPlayer& p) { p.Seek(0, 1000000); }},
        {"keyframe seek", [](TFFPlayer& p) { p.Seek(AVSEEK_FLAG_BACKWARD, 1500000); }},
        {"seek past the end", [](TFFPlayer& p) { p.Seek(0, 600000000); }},
        {"frame step at the end", [](TFFPlayer& p) { p.StepFrame(); }},
        {"keyframe step at the end", [](TFFPlayer& p) { p.SetKeyframeStep(true); p.StepFrame(); }},
        {"seek to the start", [](TFFPlayer& p) { p.SetKeyframeStep(false); p.Seek(0, 0); }},
        {"frame step", [](TFFPlayer& p) { p.StepFrame(); }},
    };
    for (const char* name : {"player_theora_bad_video.ogg", "audio_only_2s.mp3", "player_rotated_320x180.mp4"}) {
        SCOPED_TRACE(name);
        PlayerFixture f([]() -> std::unique_ptr<media::IAudioOutput> { return std::make_unique<AudioDouble>(); });
        ASSERT_TRUE(f.open(fixture(name)));
        for (const Action& a : actions) {
            SCOPED_TRACE(a.name);
            int64_t pts = -1, bytes = 0;
            ASSERT_TRUE(f.rec.after([&] { a.run(f.player); }, pts, bytes));
            EXPECT_GE(pts, 0);
        }
        EXPECT_EQ(f.player.Position(), f.rec.last(Recorder::Event::Position)->a);
    }
}
