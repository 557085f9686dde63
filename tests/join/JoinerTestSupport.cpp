/*
 * Captures FFmpeg log lines into one shared list guarded by a mutex, and reads packets from a join
 * source into plain records. All LogCapture objects share that list. Each new one clears it; the
 * first live one installs the callback at verbose level, and the last one destroyed restores the
 * default callback and info level. ReadAll calls ReadOne in a loop and tags each packet with the
 * joiner input that was current just before the read.
 */
#include "join/JoinerTestSupport.h"

#include "support/TestSupport.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <mutex>

namespace jointest {

namespace {

std::mutex g_mutex;
std::vector<LogLine> g_lines;
// Counts the live LogCapture objects, so nested captures install and remove the callback only
// once.
int g_captures = 0;

// Messages longer than the 2048-byte buffer are cut off by vsnprintf. The sender name comes from
// the AVClass pointer that FFmpeg keeps as the first member of a logging context. Warnings and
// more severe levels, which have lower numbers, are also echoed to stderr. Only the append runs
// under the lock.
void callback(void* ctx, int level, const char* fmt, va_list args)
{
    char buf[2048];
    vsnprintf(buf, sizeof buf, fmt, args);
    LogLine line;
    line.level = level;
    if (ctx) {
        const AVClass* cls = *static_cast<const AVClass**>(ctx);
        if (cls && cls->item_name)
            line.sender = QString::fromUtf8(cls->item_name(ctx));
    }
    line.text = QString::fromUtf8(buf);
    if (line.text.endsWith(QLatin1Char('\n')))
        line.text.chop(1);
    if (level <= AV_LOG_WARNING)
        fprintf(stderr, "[%s] %s\n", qPrintable(line.sender), qPrintable(line.text));
    std::lock_guard lock(g_mutex);
    g_lines.push_back(std::move(line));
}

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
    // Post-increment: only the change from zero to one live capture installs the callback.
    if (g_captures++ == 0) {
        av_log_set_level(AV_LOG_VERBOSE);
        av_log_set_callback(callback);
    }
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(g_mutex);
    if (--g_captures == 0) {
        av_log_set_callback(av_log_default_callback);
        av_log_set_level(AV_LOG_INFO);
    }
}

std::vector<LogLine> LogCapture::Lines() const
{
    std::lock_guard lock(g_mutex);
    return g_lines;
}

bool LogCapture::Contains(const QString& text) const
{
    std::lock_guard lock(g_mutex);
    for (const LogLine& l : g_lines)
        if (l.text == text)
            return true;
    return false;
}

void LogCapture::Clear()
{
    std::lock_guard lock(g_mutex);
    g_lines.clear();
}

// Fields are copied only when the read succeeds and pkt is non-null. Passing null just advances
// the source and returns the code.
int ReadOne(join::FFJoinSource& src, Pkt* pkt)
{
    media::PacketPtr p = media::makePacket();
    const int ret = src.ReadPacket(*p);
    if (ret >= 0 && pkt) {
        pkt->stream = p->stream_index;
        pkt->pts = p->pts;
        pkt->duration = p->duration;
        pkt->size = p->size;
    }
    return ret;
}

std::vector<Pkt> ReadAll(join::FFJoinSource& src, const join::TCustomJoiner& joiner, int* end, int* eagains,
                         int maxPackets)
{
    std::vector<Pkt> out;
    int again = 0;
    int ret = 0;
    while (int(out.size()) < maxPackets) {
        Pkt pkt;
        // Sampled before the read, because a read can move the joiner on to its next input. The
        // packet is credited to the input that was current when its read began.
        const int input = joiner.CurrentInput();
        ret = ReadOne(src, &pkt);
        // EAGAIN stores nothing, is counted, and the read is retried.
        if (ret == AVERROR(EAGAIN)) {
            ++again;
            continue;
        }
        // Any other negative code, such as AVERROR_EOF, stops reading and is passed back through
        // *end. Reaching maxPackets instead leaves the last non-negative result there.
        if (ret < 0)
            break;
        pkt.input = input;
        out.push_back(pkt);
    }
    if (end)
        *end = ret;
    if (eagains)
        *eagains = again;
    return out;
}

QString Fixture(const QString& name) { return testsupport::fixture(name); }

} // namespace jointest
