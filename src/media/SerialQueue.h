// A bounded queue between two of the player's threads, whose items carry the
// serial of the request (open, seek, keyframe step) they were made for.
//
// flush(serial) empties the queue and makes serial the current one: from then
// on an item of an older serial is dropped wherever it is met (on push, on
// pop, on peek), so nothing read or decoded for an old position survives a
// seek. push blocks while the queue is full; a flush to a newer serial or an
// abort wakes it, and the stale item is dropped. abort() wakes every waiter
// for good.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace media {

template <typename T>
class SerialQueue {
public:
    // Full at maxItems items, or once the bytes held reach maxBytes (one item is
    // always taken, whatever its size, so a huge packet cannot block forever).
    SerialQueue(size_t maxItems, size_t maxBytes) : maxItems_(maxItems), maxBytes_(maxBytes) {}

    // Queues value for serial; blocks while full. False when the queue was
    // aborted or the item is stale (its serial is older than the current one):
    // the item is dropped then.
    bool push(T value, int serial, size_t bytes = 0)
    {
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [&] { return aborted_ || serial < serial_ || !fullLocked(); });
            if (aborted_ || serial < serial_)
                return false;
            bytes_ += bytes;
            items_.push_back({std::move(value), serial, bytes});
        }
        filled_.notify_all();
        return true;
    }

    // Takes the oldest current item; blocks until there is one. False once aborted.
    bool pop(T& out, int* serial = nullptr)
    {
        {
            std::unique_lock lock(mutex_);
            filled_.wait(lock, [&] {
                dropStaleLocked();
                return aborted_ || !items_.empty();
            });
            if (aborted_)
                return false;
            takeFrontLocked(out, serial);
        }
        room_.notify_all();
        return true;
    }

    // The oldest current item, without waiting or taking it.
    bool peek(T& out) const
    {
        std::lock_guard lock(mutex_);
        for (const Item& item : items_)
            if (item.serial >= serial_) {
                out = item.value;
                return true;
            }
        return false;
    }

    // Drops the oldest item (after peek).
    void dropFront()
    {
        {
            std::lock_guard lock(mutex_);
            dropStaleLocked();
            if (!items_.empty()) {
                bytes_ -= items_.front().bytes;
                items_.pop_front();
            }
        }
        room_.notify_all();
    }

    // Empties the queue and makes serial current (never goes back to an older one).
    void flush(int serial)
    {
        {
            std::lock_guard lock(mutex_);
            items_.clear();
            bytes_ = 0;
            if (serial > serial_)
                serial_ = serial;
        }
        room_.notify_all();
        filled_.notify_all();
    }

    // Empties the queue, keeping the serial.
    void clear()
    {
        {
            std::lock_guard lock(mutex_);
            items_.clear();
            bytes_ = 0;
        }
        room_.notify_all();
    }

    void abort()
    {
        {
            std::lock_guard lock(mutex_);
            aborted_ = true;
        }
        room_.notify_all();
        filled_.notify_all();
    }

    size_t count() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }
    size_t bytes() const
    {
        std::lock_guard lock(mutex_);
        return bytes_;
    }

private:
    struct Item {
        T value;
        int serial;
        size_t bytes;
    };

    bool fullLocked() const
    {
        return !items_.empty() && (items_.size() >= maxItems_ || bytes_ >= maxBytes_);
    }
    void dropStaleLocked()
    {
        while (!items_.empty() && items_.front().serial < serial_) {
            bytes_ -= items_.front().bytes;
            items_.pop_front();
        }
    }
    void takeFrontLocked(T& out, int* serial)
    {
        Item& item = items_.front();
        out = std::move(item.value);
        if (serial)
            *serial = item.serial;
        bytes_ -= item.bytes;
        items_.pop_front();
    }

    const size_t maxItems_;
    const size_t maxBytes_;
    mutable std::mutex mutex_;
    std::condition_variable room_;    // waits of push
    std::condition_variable filled_;  // waits of pop
    // Guarded by mutex_.
    std::deque<Item> items_;
    size_t bytes_ = 0;
    int serial_ = 0;
    bool aborted_ = false;
};

} // namespace media
