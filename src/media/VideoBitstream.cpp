/*
 * Finds H.264 NAL units by their 00 00 01 start codes, reads and rebuilds parameter sets in both
 * Annex B and avcC form, and turns access units into length-prefixed NAL units. ReadParameterSets
 * feeds AppendToAvcC and supplies the avcC length size that ToLengthPrefixed needs. SpsId and
 * PpsId read the first Exp-Golomb field through BitReader. NalUnit values point into the caller's
 * buffer, so that buffer must outlive them.
 */
#include "media/VideoBitstream.h"

namespace media {

namespace {

// Position of the next 00 00 01 at or after pos, or size.
size_t findStartCode(const uint8_t* d, size_t size, size_t pos)
{
    // A four-byte start code 00 00 00 01 is found at its last three bytes; SplitAnnexB trims the
    // leading zero.
    for (; pos + 3 <= size; ++pos)
        if (d[pos] == 0 && d[pos + 1] == 0 && d[pos + 2] == 1)
            return pos;
    return size;
}

// Exp-Golomb reader over a NAL payload, skipping emulation prevention bytes.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size)
    {
        // Only the first 64 payload bytes are kept; the ids read here sit at the start of the
        // payload.
        for (size_t i = 0; i < size && rbsp_.size() < 64; ++i) {
            // Drops the 03 of each 00 00 03 emulation prevention sequence. The check looks at the
            // raw input bytes.
            if (i >= 2 && data[i] == 3 && data[i - 1] == 0 && data[i - 2] == 0)
                continue;
            rbsp_.push_back(data[i]);
        }
    }
    int Bit()
    {
        if (pos_ >= rbsp_.size() * 8)
            return -1;
        const int b = (rbsp_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
        ++pos_;
        return b;
    }
    void Skip(int bits) { pos_ += bits; }
    // Reads an unsigned Exp-Golomb value: count the leading zeros, then read that many bits after
    // the 1. Bits 011 give one zero, so v goes from 1 to 3 and the result is 2.
    int Ue()
    {
        int zeros = 0;
        for (;;) {
            const int b = Bit();
            // Running out of bits, or finding more than 31 leading zeros, yields -1, so callers
            // see an unreadable id.
            if (b < 0 || zeros > 31)
                return -1;
            if (b)
                break;
            ++zeros;
        }
        long long v = 1;
        for (int i = 0; i < zeros; ++i) {
            const int b = Bit();
            if (b < 0)
                return -1;
            v = (v << 1) | b;
        }
        return static_cast<int>(v - 1);
    }

private:
    Bytes rbsp_;
    size_t pos_ = 0;
};

void put16(Bytes& out, size_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

} // namespace

namespace h264 {

std::vector<NalUnit> SplitAnnexB(const uint8_t* data, size_t size)
{
    std::vector<NalUnit> nals;
    size_t pos = findStartCode(data, size, 0);
    while (pos < size) {
        const size_t begin = pos + 3;
        size_t next = findStartCode(data, size, begin);
        size_t end = next;
        while (end > begin && data[end - 1] == 0)  // trailing zeros and 4-byte start codes
            --end;
        if (end > begin)
            nals.push_back(NalUnit{data + begin, end - begin});
        pos = next;
    }
    return nals;
}

// An avcC record begins with configuration version 1, while Annex B extradata begins with a zero
// byte of its start code.
bool IsAvcC(const uint8_t* data, size_t size) { return data && size >= 7 && data[0] == 1; }

bool ReadParameterSets(const uint8_t* data, size_t size, ParameterSets& out)
{
    out = {};
    if (!data || size == 0)
        return false;
    if (!IsAvcC(data, size)) {
        for (const NalUnit& n : SplitAnnexB(data, size)) {
            if (n.Type() == kSps)
                out.Sps.emplace_back(n.Data, n.Data + n.Size);
            else if (n.Type() == kPps)
                out.Pps.emplace_back(n.Data, n.Data + n.Size);
        }
        return !out.Sps.empty();
    }
    // The low two bits of byte 4 hold the length field size minus one, so a value of 3 gives
    // four-byte lengths.
    out.LengthSize = (data[4] & 3) + 1;
    size_t pos = 5;
    auto readList = [&](int count, std::vector<Bytes>& into) {
        for (int i = 0; i < count; ++i) {
            if (pos + 2 > size)
                return false;
            const size_t len = (size_t(data[pos]) << 8) | data[pos + 1];
            pos += 2;
            // A zero length, or a set that runs past the buffer, makes the whole record count as
            // malformed.
            if (len == 0 || pos + len > size)
                return false;
            into.emplace_back(data + pos, data + pos + len);
            pos += len;
        }
        return true;
    };
    // Only the low five bits count SPS entries; the top three are reserved, which is why
    // AppendToAvcC sets them as 0xe0.
    const int spsCount = data[pos++] & 0x1f;
    if (!readList(spsCount, out.Sps) || pos >= size)
        return false;
    const int ppsCount = data[pos++];
    return readList(ppsCount, out.Pps);
}

int SpsId(const Bytes& sps)
{
    if (sps.size() < 5)
        return -1;
    BitReader r(sps.data() + 4, sps.size() - 4);  // after header, profile, constraints, level
    return r.Ue();
}

int PpsId(const Bytes& pps)
{
    if (pps.size() < 2)
        return -1;
    BitReader r(pps.data() + 1, pps.size() - 1);
    return r.Ue();
}

Bytes AppendToAvcC(const uint8_t* avcc, size_t size, const ParameterSets& extra)
{
    ParameterSets own;
    if (!IsAvcC(avcc, size) || !ReadParameterSets(avcc, size, own))
        return {};
    // These are the limits of the five-bit SPS count and the one-byte PPS count.
    if (own.Sps.size() + extra.Sps.size() > 31 || own.Pps.size() + extra.Pps.size() > 255)
        return {};
    // Where the PPS list ends: the rest (the high profiles' extension) is kept as it is.
    size_t pos = 6;
    // pos starts past the five header bytes and the SPS count byte. Each set adds its two-byte
    // length and its body, and the increment below skips the PPS count byte.
    for (const Bytes& s : own.Sps)
        pos += 2 + s.size();
    ++pos;
    for (const Bytes& p : own.Pps)
        pos += 2 + p.size();

    auto putAll = [](Bytes& out, const std::vector<Bytes>& list) {
        for (const Bytes& s : list) {
            put16(out, s.size());
            out.insert(out.end(), s.begin(), s.end());
        }
    };
    Bytes out(avcc, avcc + 5);
    out.push_back(static_cast<uint8_t>(0xe0 | (own.Sps.size() + extra.Sps.size())));
    putAll(out, own.Sps);
    putAll(out, extra.Sps);
    out.push_back(static_cast<uint8_t>(own.Pps.size() + extra.Pps.size()));
    putAll(out, own.Pps);
    putAll(out, extra.Pps);
    out.insert(out.end(), avcc + pos, avcc + size);
    return out;
}

Bytes ToLengthPrefixed(const uint8_t* data, size_t size, int lengthSize)
{
    Bytes out;
    out.reserve(size + 16);
    for (const NalUnit& n : SplitAnnexB(data, size)) {
        if (n.Type() == kSps || n.Type() == kPps || n.Type() == kAud)
            continue;
        // With two-byte lengths, a NAL of 65536 bytes or more cannot be described, so the whole
        // access unit fails.
        if (lengthSize < 4 && n.Size >= (size_t(1) << (8 * lengthSize)))
            return {};
        for (int i = lengthSize - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(n.Size >> (8 * i)));
        out.insert(out.end(), n.Data, n.Data + n.Size);
    }
    return out;
}

bool HasSps(const uint8_t* data, size_t size)
{
    for (const NalUnit& n : SplitAnnexB(data, size))
        if (n.Type() == kSps)
            return true;
    return false;
}

Bytes InsertParameterSets(const uint8_t* data, size_t size, const uint8_t* sets, size_t setsSize)
{
    size_t at = 0;
    const std::vector<NalUnit> nals = SplitAnnexB(data, size);
    // An AUD must stay first, so at becomes the offset where its payload ends and the sets go
    // there.
    if (!nals.empty() && nals[0].Type() == kAud)
        at = static_cast<size_t>(nals[0].Data + nals[0].Size - data);
    Bytes out(data, data + at);
    out.insert(out.end(), sets, sets + setsSize);
    out.insert(out.end(), data + at, data + size);
    return out;
}

} // namespace h264

namespace mpeg4 {

bool HasVolHeader(const uint8_t* data, size_t size)
{
    // Codes 0x20 to 0x2f are video object layer start codes; reaching the 0xb6 picture start first
    // means no header precedes the picture.
    for (size_t pos = findStartCode(data, size, 0); pos + 3 < size; pos = findStartCode(data, size, pos + 3)) {
        const uint8_t code = data[pos + 3];
        if (code >= 0x20 && code <= 0x2f)
            return true;
        if (code == 0xb6)  // the picture itself
            return false;
    }
    return false;
}

} // namespace mpeg4

} // namespace media
