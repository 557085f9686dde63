// The hand-over structures between the player's threads: the serial queue
// (packets, frames) and the audio ring.
#include "media/AudioRing.h"
#include "media/SerialQueue.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

using media::AudioChunk;
using media::AudioRing;
using media::SerialQueue;
using namespace std::chrono_literals;

namespace {

// A waiter that never wakes would hang the test binary in the future's
// destructor; stop the process instead, so the failure is seen at once.
template <typename T>
T finished(std::future<T>& f)
{
    if (f.wait_for(5s) != std::future_status::ready) {
        ADD_FAILURE() << "a waiter was not woken";
        std::fflush(stdout);
        std::_Exit(1);
    }
    return f.get();
}

// True while the call has not returned yet (checked after giving it time to).
template <typename T>
bool stillWaiting(std::future<T>& f) { return f.wait_for(50ms) == std::future_status::timeout; }

AudioChunk chunk(int serial, int bytes, int64_t pts = 0, char fill = 1)
{
    AudioChunk c;
    c.data = QByteArray(bytes, fill);
    c.pts = pts;
    c.serial = serial;
    return c;
}

} // namespace

// Items of a serial older than the one flushed to are dropped on push and
// on pop; nothing queued before the flush survives it.
TEST(SerialQueueTest, StaleSerialDropped)
{
    SerialQueue<int> q(8, 1000);
    q.flush(1);
    ASSERT_TRUE(q.push(10, 1));
    ASSERT_TRUE(q.push(11, 1));
    q.flush(2);
    EXPECT_EQ(q.count(), 0u);
    EXPECT_FALSE(q.push(12, 1)) << "a late item of the old serial";
    ASSERT_TRUE(q.push(20, 2));
    int peeked = 0, got = 0, serial = 0;
    ASSERT_TRUE(q.peek(peeked));
    EXPECT_EQ(peeked, 20);
    ASSERT_TRUE(q.pop(got, &serial));
    EXPECT_EQ(got, 20);
    EXPECT_EQ(serial, 2);
    // A flush never goes back to an older serial.
    q.flush(1);
    EXPECT_FALSE(q.push(13, 1));
    EXPECT_FALSE(q.peek(peeked));
}

// push blocks at the item bound and at the byte bound until a pop makes
// room; a flush to a newer serial releases a blocked push, dropping its item.
TEST(SerialQueueTest, BoundedBlocking)
{
    struct Case {
        size_t maxItems, maxBytes, itemBytes;
        int fill;  // items that fit
    };
    for (const Case& c : {Case{2, 1000, 1, 2}, Case{100, 30, 10, 3}}) {
        SCOPED_TRACE(c.maxItems);
        SerialQueue<int> q(c.maxItems, c.maxBytes);
        q.flush(1);
        for (int i = 0; i < c.fill; ++i)
            ASSERT_TRUE(q.push(i, 1, c.itemBytes));
        auto blocked = std::async(std::launch::async, [&] { return q.push(99, 1, c.itemBytes); });
        EXPECT_TRUE(stillWaiting(blocked));
        int got = -1;
        ASSERT_TRUE(q.pop(got));
        EXPECT_EQ(got, 0);
        EXPECT_TRUE(finished(blocked));
        EXPECT_EQ(q.count(), size_t(c.fill));

        auto dropped = std::async(std::launch::async, [&] { return q.push(98, 1, c.itemBytes); });
        EXPECT_TRUE(stillWaiting(dropped));
        q.flush(2);
        EXPECT_FALSE(finished(dropped));
        EXPECT_EQ(q.count(), 0u);
    }
    // One item larger than the byte bound still goes in.
    SerialQueue<int> big(4, 10);
    EXPECT_TRUE(big.push(1, 0, 500));
}

// abort wakes every thread blocked in push or pop, and later calls return at once.
TEST(SerialQueueTest, AbortWakesEveryWaiter)
{
    SerialQueue<int> empty(4, 100);
    SerialQueue<int> full(1, 100);
    ASSERT_TRUE(full.push(1, 0));
    std::vector<std::future<bool>> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.push_back(std::async(std::launch::async, [&] {
            int v;
            return empty.pop(v);
        }));
        waiters.push_back(std::async(std::launch::async, [&] { return full.push(2, 0); }));
    }
    for (auto& w : waiters)
        EXPECT_TRUE(stillWaiting(w));
    empty.abort();
    full.abort();
    for (auto& w : waiters)
        EXPECT_FALSE(finished(w));
    int v;
    EXPECT_FALSE(empty.pop(v));
    EXPECT_FALSE(full.push(3, 0));
}

// The ring plays only the current serial, in whole sample frames, keeps the
// clock of what it handed out, and reports the end marker.
TEST(AudioRingTest, StaleSerialDroppedAndClock)
{
    AudioRing ring;
    ring.setFormat(4000, 4, 1000);  // 1000 frames/s of 4 bytes
    ring.flush(1);
    ASSERT_TRUE(ring.push(chunk(1, 40, 0, 7)));
    ring.flush(2);
    EXPECT_FALSE(ring.push(chunk(1, 40)));
    EXPECT_EQ(ring.bytes(), 0);
    int64_t pts = 0;
    EXPECT_FALSE(ring.clock(pts)) << "nothing of serial 2 played yet";

    ASSERT_TRUE(ring.push(chunk(2, 40, 500000, 2)));
    ASSERT_TRUE(ring.push(chunk(2, 40, 510000, 3)));
    AudioChunk end;
    end.serial = 2;
    end.eof = true;
    ASSERT_TRUE(ring.push(end));
    char buf[128];
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(ring.read(buf, 6), 4) << "whole frames only";
    EXPECT_EQ(buf[0], 2);
    ASSERT_TRUE(ring.clock(pts));
    EXPECT_EQ(pts, 501000);
    EXPECT_FALSE(ring.finished());
    EXPECT_EQ(ring.read(buf, sizeof buf), 76);
    EXPECT_EQ(buf[35], 2);
    EXPECT_EQ(buf[36], 3);
    ASSERT_TRUE(ring.clock(pts));
    EXPECT_EQ(pts, 520000);
    EXPECT_TRUE(ring.finished());
    EXPECT_EQ(ring.read(buf, sizeof buf), 0) << "nothing after the end marker";

    ring.flush(3);
    EXPECT_FALSE(ring.finished());
    EXPECT_FALSE(ring.clock(pts));
}

// push blocks while the ring holds its limit; reading makes room; abort
// wakes every blocked push.
TEST(AudioRingTest, BoundedBlockingAndAbort)
{
    AudioRing ring;
    ring.setFormat(4000, 4, 100);
    ring.flush(1);
    ASSERT_TRUE(ring.push(chunk(1, 100)));
    auto blocked = std::async(std::launch::async, [&] { return ring.push(chunk(1, 100)); });
    EXPECT_TRUE(stillWaiting(blocked));
    char buf[200];
    EXPECT_EQ(ring.read(buf, 40), 40);
    EXPECT_TRUE(finished(blocked));

    std::vector<std::future<bool>> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.push_back(std::async(std::launch::async, [&] { return ring.push(chunk(1, 100)); }));
    for (auto& w : waiters)
        EXPECT_TRUE(stillWaiting(w));
    ring.abort();
    for (auto& w : waiters)
        EXPECT_FALSE(finished(w));
}
