// Closing the player's engine while its threads wait: the audio thread for
// the device's format or for room in the ring, the video thread for room in
// the frame queue, the read thread resting on full queues, or in the middle of
// opening or seeking. Every wait must end at the close, so it returns.
#include "media/PlayerEngine.h"
#include "media/TFFDecoder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using media::PlayerEngine;
using namespace std::chrono_literals;
using testsupport::fixture;

namespace {

// What the engine reports on its read thread, for the test's thread to wait on.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    bool failed = false;
    media::EngineOpenInfo info;
    std::shared_ptr<media::TFFDecoder> probe;

    PlayerEngine::Callbacks callbacks()
    {
        PlayerEngine::Callbacks c;
        c.opened = [this](const media::EngineOpenInfo& i, std::shared_ptr<media::TFFDecoder> p) {
            {
                std::lock_guard lock(mutex);
                opened = true;
                info = i;
                probe = std::move(p);
            }
            changed.notify_all();
        };
        c.failed = [this](const QString&) {
            {
                std::lock_guard lock(mutex);
                failed = true;
            }
            changed.notify_all();
        };
        return c;
    }

    bool waitOpened()
    {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 60s, [&] { return opened || failed; });
        return opened;
    }
};

// Destroys the engine. A close that never returns stops the process, so the
// hang is reported as the failure it is instead of as a time-out.
void close(std::unique_ptr<PlayerEngine>& engine)
{
    std::promise<void> closed;
    std::future<void> done = closed.get_future();
    std::thread watchdog([&done] {
        if (done.wait_for(60s) != std::future_status::ready) {
            ADD_FAILURE() << "closing the engine did not return";
            std::fflush(stdout);
            std::_Exit(1);
        }
    });
    engine.reset();
    closed.set_value();
    watchdog.join();
}

// Waits (bounded) until the engine has a picture ready.
bool waitForFrame(PlayerEngine& engine)
{
    const auto until = std::chrono::steady_clock::now() + 60s;
    media::VideoFrame frame;
    while (!engine.peekFrame(frame)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(PlayerEngineTest, CloseEndsEveryWait)
{
    struct Moment {
        const char* name;
        bool waitsForOpen;
        // Brings the engine to the state it is closed in; false when that failed.
        std::function<bool(PlayerEngine&, const media::EngineOpenInfo&)> reach;
    };
    const std::vector<Moment> moments = {
        {"while opening", false, [](PlayerEngine&, const media::EngineOpenInfo&) { return true; }},
        // The audio thread waits for the device's format, which never comes.
        {"audio format pending", true, [](PlayerEngine&, const media::EngineOpenInfo&) { return true; }},
        // Nobody takes frames or sound: the frame queue and the audio ring
        // fill up and their producers wait for room; the read thread rests.
        {"queues full", true,
            [](PlayerEngine& e, const media::EngineOpenInfo& info) {
                if (info.hasAudio)
                    e.enableAudio(48000, 2);
                return !info.hasVideo || waitForFrame(e);
            }},
        {"audio disabled", true,
            [](PlayerEngine& e, const media::EngineOpenInfo& info) {
                e.disableAudio();
                return !info.hasVideo || waitForFrame(e);
            }},
        // The read thread is handling a seek or a keyframe step.
        {"while seeking", true,
            [](PlayerEngine& e, const media::EngineOpenInfo& info) {
                if (info.hasAudio)
                    e.enableAudio(44100, 1);
                e.seek(0, 1500000);
                return true;
            }},
        {"while stepping to a keyframe", true,
            [](PlayerEngine& e, const media::EngineOpenInfo&) {
                e.nextKeyframe(0);
                return true;
            }},
    };
    const char* files[] = {"player_h264_aac_gop50_10s.mp4", "audio_only_2s.mp3", "player_h264_mp2_gop25_6s.ts"};
    for (const char* name : files) {
        const QString file = fixture(name);
        for (const Moment& m : moments) {
            // Each round closes a little later after reaching the state, so
            // the close meets the threads at different points of their waits.
            for (int round = 0; round < 5; ++round) {
                SCOPED_TRACE(testing::Message() << name << ", " << m.name << ", round " << round);
                Reports reports;
                auto engine = std::make_unique<PlayerEngine>(file, reports.callbacks());
                engine->setPanelSize(160, 90);
                engine->start();
                if (m.waitsForOpen) {
                    ASSERT_TRUE(reports.waitOpened());
                    ASSERT_TRUE(m.reach(*engine, reports.info));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
                close(engine);
                std::lock_guard lock(reports.mutex);
                EXPECT_FALSE(reports.failed);
            }
        }
    }
}
