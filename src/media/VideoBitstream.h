// Small bitstream surgery for joining re-encoded frames to copied ones:
// H.264 NAL units and parameter sets (Annex B and the avcC record of MP4 and
// Matroska), and MPEG-4 Part 2 header detection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

using Bytes = std::vector<uint8_t>;

struct NalUnit {
    const uint8_t* Data = nullptr;  // from the NAL header byte on
    size_t Size = 0;
    int Type() const { return Size ? Data[0] & 0x1f : -1; }
};

namespace h264 {

constexpr int kSps = 7;
constexpr int kPps = 8;
constexpr int kAud = 9;

// NAL units of an Annex B buffer (start codes removed).
std::vector<NalUnit> SplitAnnexB(const uint8_t* data, size_t size);
// An avcC record (as opposed to Annex B extradata).
bool IsAvcC(const uint8_t* data, size_t size);

struct ParameterSets {
    std::vector<Bytes> Sps, Pps;
    int LengthSize = 4;  // NAL length field of the packets, avcC only
};
// The SPS and PPS of extradata in either form; false when it is malformed.
bool ReadParameterSets(const uint8_t* data, size_t size, ParameterSets& out);
// seq_parameter_set_id of an SPS, pic_parameter_set_id of a PPS; -1 when unreadable.
int SpsId(const Bytes& sps);
int PpsId(const Bytes& pps);
// The avcC record with the extra sets appended to its lists; empty when the
// record is malformed or a list would overflow.
Bytes AppendToAvcC(const uint8_t* avcc, size_t size, const ParameterSets& extra);
// Annex B access unit to length-prefixed NAL units, leaving out SPS, PPS and
// access unit delimiters (the avcC record carries the sets). Empty on failure.
Bytes ToLengthPrefixed(const uint8_t* data, size_t size, int lengthSize);
// Whether an Annex B access unit carries an SPS.
bool HasSps(const uint8_t* data, size_t size);
// The access unit with the given Annex B parameter sets put in front of its
// first slice (after an access unit delimiter, which must stay first).
Bytes InsertParameterSets(const uint8_t* data, size_t size, const uint8_t* sets, size_t setsSize);

} // namespace h264

namespace mpeg4 {
// Whether a frame carries a video object layer header before its picture.
bool HasVolHeader(const uint8_t* data, size_t size);
} // namespace mpeg4

} // namespace media
