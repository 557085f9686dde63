// Helpers for the joiner's tests: catching FFmpeg's log lines, reading a
// joiner through its "ffjoin" source packet by packet.
#pragma once

#include "join/FFJoin/FFJoin.h"
#include "join/FFJoin/FFJoinReader.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace jointest {

struct LogLine {
    int level = 0;
    QString sender;  // item name of the log context
    QString text;    // without the trailing line break
};

// Collects every av_log line while it lives (and still passes them on at warning level).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<LogLine> Lines() const;
    bool Contains(const QString& text) const;
    void Clear();
};

struct Pkt {
    int stream = -1;
    int64_t pts = 0;
    int64_t duration = 0;
    int size = 0;
    int input = -1;  // the joiner's current input when it was read
};

// Reads packets until the result is not a packet; the last result goes to *end.
// EAGAIN results are counted in *eagains and reading goes on.
std::vector<Pkt> ReadAll(join::FFJoinSource& src, const join::TCustomJoiner& joiner, int* end = nullptr,
                         int* eagains = nullptr, int maxPackets = 1000000);
// Reads one packet (or result code).
int ReadOne(join::FFJoinSource& src, Pkt* pkt);

QString Fixture(const QString& name);

} // namespace jointest
