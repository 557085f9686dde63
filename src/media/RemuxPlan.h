// Where and how a stream copy writes: the container, chosen from the source's
// own container so an extension without a muxer of its name (.tp, .dat, .ogm)
// still cuts, and what happens to each stream. When no container of the
// source's kind can take its streams, the copy goes to Matroska (".mkv").
#pragma once

#include "media/FFmpegPtr.h"

#include <QString>

#include <string>
#include <vector>

namespace media {

struct InputHeader;
struct InputStream;

// How a stream copy takes one source stream.
enum class CopyMode {
    Skip,    // not written: data, attachments, what the container cannot hold
    Copy,    // packets as they are
    Split,   // packets holding several frames, split by the codec's parser
    Encode,  // audio the container cannot take as copied: decoded and encoded again
};

struct RemuxPlan {
    const AVOutputFormat* Format = nullptr;
    QString FileName;                // the asked name, or the same with ".mkv"
    std::vector<CopyMode> Modes;     // one per source stream
    std::vector<std::string> Notes;  // what differs from a plain copy into the asked name
};

// Plans a stream copy of the source described by header into fileName. Tries
// the container in a header written to memory, so a muxer that refuses the
// streams only there (DV with two audio pairs) is caught before any file
// exists. Empty text on success.
std::string PlanRemux(const InputHeader& header, const QString& fileName, RemuxPlan& plan);

// Adds an output stream carrying source stream s unchanged (codec parameters,
// time base, rates, disposition, display matrix). Null on failure.
AVStream* AddCopiedStream(AVFormatContext* output, const InputStream& s, std::string& error);

} // namespace media
