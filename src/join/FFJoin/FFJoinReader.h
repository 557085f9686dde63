// The "ffjoin" input: reads a prepared joiner as one raw video stream and one
// PCM audio stream for the encoder, input after input, with time stamps
// shifted by the durations of the inputs before (microseconds on both streams).
//
// Reset versus reading. The joiner (GUI thread) and its reader (the encoder's
// worker thread) share a ReaderLink. Every field of every link, and each
// joiner's reader_ pointer, is guarded by one process-wide mutex. A read or
// seek enters by testing `reset` and setting `busy` under that mutex, works
// without it, and leaves by clearing `busy` and signalling. Reset sets `reset`
// and waits on the signal until `busy` is clear before it frees any input, so
// the test-and-enter step and the mark-and-wait step can never interleave.
// The link is shared: whichever of the joiner and the reader goes last frees it.
#pragma once

#include "media/InputSource.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace join {

class TCustomJoiner;

struct ReaderLink {
    TCustomJoiner* joiner = nullptr;  // none once the joiner is reset or destroyed
    bool reset = false;               // set by the joiner's Reset or destruction
    bool busy = false;                // a read or seek is running on the joiner's inputs
};

// The mutex guarding every ReaderLink, every joiner's reader_ and the registry
// of live joiners, and the signal that a link's busy flag was cleared.
std::mutex& LinkMutex();
std::condition_variable& LinkIdle();

// Registry of live joiners by identity (the caller holds LinkMutex()).
int64_t RegisterJoinerLocked(TCustomJoiner* joiner);
void UnregisterJoinerLocked(int64_t identity);
TCustomJoiner* FindJoinerLocked(int64_t identity);

class FFJoinSource : public media::InputSource {
public:
    explicit FFJoinSource(QString identity);
    ~FFJoinSource() override;

    int ReadHeader() override;
    int ReadPacket(AVPacket& packet) override;
    int Seek(int64_t timestampUs, int flags) override;
    void Close() override;

    int VideoStreamIndex() const { return videoStream_; }
    int AudioStreamIndex() const { return audioStream_; }
    int VideoFrameSize() const { return videoFrameSize_; }

private:
    int fail(int code, const char* text);
    void log(int level, const QString& text);
    // Enters a read or seek: false (and EIO) when the joiner was reset or is gone.
    TCustomJoiner* enter();
    void leave();
    int readPacket(TCustomJoiner& joiner, AVPacket& packet);
    int seek(TCustomJoiner& joiner, int64_t t, int flags);

    QString identity_;
    std::shared_ptr<ReaderLink> link_;
    int videoStream_ = -1;
    int audioStream_ = -1;
    int videoFrameSize_ = 0;
    bool warnedSize_ = false;
    struct LogContext;
    std::unique_ptr<LogContext> logContext_;
};

} // namespace join
