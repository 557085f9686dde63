/*
 * Plans a stream copy: which muxer writes the output and what happens to each source stream.
 * chooseMuxers finds two muxers, one for the file name's extension and one for the source's own
 * container (through the family table or the demuxer's names), and notes whether the first writes
 * the source's kind. PlanRemux hands each candidate to attempt, which checks every wanted stream
 * with avformat_query_codec, marks multi-frame audio for splitting or re-encoding, and then proves
 * the plan by writing a real header into memory through tryHeader. The first candidate that takes
 * every stream with no audio refused wins; otherwise Matroska is tried at experimental compliance,
 * and after that the first usable candidate that re-encodes or leaves out audio. AddCopiedStream
 * builds each copied output stream, both for these trial headers and for the real output.
 */
#include "media/RemuxPlan.h"

#include "media/AudioReencoder.h"
#include "media/EncoderLog.h"
#include "media/InputSource.h"
#include "media/OutputFile.h"
#include "media/PacketSplitter.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <memory>

namespace media {

namespace {

// Muxers that write what a demuxer reads, the usual one first. The name's
// extension picks among them (.vob, .3gp, .webm); a container not listed
// here is written by the muxer of the demuxer's own name, when there is one.
struct Family {
    // Only the first comma-separated word of the demuxer's name is compared against this.
    const char* Demuxer;  // first word of the demuxer's name
    std::vector<const char*> Muxers;
};

// Built once, on the first call. No two entries share a Demuxer word, so at most one family
// matches a source.
const std::vector<Family>& families()
{
    static const std::vector<Family> list = {
        {"mov", {"mov", "mp4", "3gp", "3g2", "ipod", "ismv", "psp", "f4v"}},
        {"mpeg", {"mpeg", "vob", "dvd", "svcd", "vcd"}},
        {"mpegts", {"mpegts"}},
        {"matroska", {"matroska", "webm"}},
        {"asf", {"asf"}},
        {"ogg", {"ogg", "ogv", "oga", "opus", "spx"}},
        {"aac", {"adts"}},
        {"loas", {"latm"}},
    };
    return list;
}

// Splits on commas and drops empty pieces: "mov,mp4,m4a" gives {"mov","mp4","m4a"}, ",a,,b," gives
// {"a","b"}, and an empty text gives nothing. The loop runs while from <= size so that the last
// piece is reached, and it stops on the first search that finds no comma.
std::vector<std::string> words(const std::string& commaList)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= commaList.size()) {
        const size_t comma = commaList.find(',', from);
        const size_t end = comma == std::string::npos ? commaList.size() : comma;
        if (end > from)
            out.push_back(commaList.substr(from, end - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return out;
}

// Returns a muxer only when its name equals name exactly; a guess that lands on a muxer of another
// name gives null.
const AVOutputFormat* muxerNamed(const char* name)
{
    const AVOutputFormat* f = av_guess_format(name, nullptr, nullptr);
    return f && std::strcmp(f->name, name) == 0 ? f : nullptr;
}

// The muxer the name's extension stands for; ".vob" means the DVD's program
// stream, which the extension lookup alone would give to the SVCD muxer.
const AVOutputFormat* muxerForName(const QString& fileName)
{
    // The suffix is compared without regard to case, so ".VOB" also goes to the vob muxer.
    if (QFileInfo(fileName).suffix().compare(QLatin1String("vob"), Qt::CaseInsensitive) == 0)
        return muxerNamed("vob");
    return OutputFormatFor(fileName);
}

struct Choice {
    const AVOutputFormat* ByName = nullptr;       // the extension's own muxer
    const AVOutputFormat* BySource = nullptr;     // the source container's muxer
    bool NameFitsSource = false;                  // the extension's muxer writes the source's kind
};

// With a listed family, BySource is the family's first muxer, and the name fits when its muxer is
// any muxer of the family. For example, source "mov,mp4,m4a,3gp,3g2,mj2" with "clip.3gp" gives
// BySource mov, ByName 3gp, and a fit. Without a family, the first demuxer word that is also a
// muxer's name becomes BySource, and the name fits only when its muxer's name equals one of those
// words.
Choice chooseMuxers(const InputHeader& header, const QString& fileName)
{
    Choice c;
    c.ByName = muxerForName(fileName);
    const std::vector<std::string> names = words(header.FormatName);
    const Family* family = nullptr;
    for (const Family& f : families())
        if (!names.empty() && names.front() == f.Demuxer)
            family = &f;
    if (family) {
        c.BySource = muxerNamed(family->Muxers.front());
        if (c.ByName)
            for (const char* m : family->Muxers)
                c.NameFitsSource = c.NameFitsSource || std::strcmp(c.ByName->name, m) == 0;
    } else {
        for (const std::string& n : names) {
            if (const AVOutputFormat* f = muxerNamed(n.c_str())) {
                c.BySource = f;
                break;
            }
        }
        if (c.ByName)
            for (const std::string& n : names)
                c.NameFitsSource = c.NameFitsSource || n == c.ByName->name;
    }
    return c;
}

// Cover pictures, streams of unknown codec, and any type other than video, audio and subtitles are
// never planned.
bool wanted(const InputStream& s)
{
    if (s.Params->codec_id == AV_CODEC_ID_NONE || (s.Disposition & AV_DISPOSITION_ATTACHED_PIC))
        return false;
    const AVMediaType t = s.Type();
    return t == AVMEDIA_TYPE_VIDEO || t == AVMEDIA_TYPE_AUDIO || t == AVMEDIA_TYPE_SUBTITLE;
}

std::string streamText(const InputStream& s)
{
    // av_get_media_type_string gives null for a type it has no name for, which is shown as "data".
    const char* type = av_get_media_type_string(s.Type());
    return std::string(type ? type : "data") + " stream " + std::to_string(s.Index) + " ("
        + avcodec_get_name(s.Params->codec_id) + ")";
}

// Writes a header for the planned streams into memory. Empty text when the
// muxer takes them.
std::string tryHeader(const AVOutputFormat* format, const InputHeader& header, const std::vector<CopyMode>& modes)
{
    FFmpegErrorCapture log(true, true);
    AVFormatContext* raw = nullptr;
    int ret = avformat_alloc_output_context2(&raw, format, nullptr, nullptr);
    if (ret < 0 || !raw)
        return errorText(ret);
    // Frees the dynamic buffer (present only after avio_open_dyn_buf succeeds) and the context on
    // every return, including the early returns from the stream loop.
    struct Trial {
        AVFormatContext* ctx;
        ~Trial()
        {
            if (ctx->pb) {
                uint8_t* data = nullptr;
                avio_close_dyn_buf(ctx->pb, &data);
                av_free(data);
                ctx->pb = nullptr;
            }
            avformat_free_context(ctx);
        }
    } trial{raw};
    std::vector<std::unique_ptr<AudioReencoder>> encoders;
    for (const InputStream& s : header.Streams) {
        // modes is indexed by source stream index, so it must hold one entry per source stream.
        const CopyMode m = modes[s.Index];
        if (m == CopyMode::Skip)
            continue;
        std::string error;
        if (m == CopyMode::Encode) {
            auto enc = std::make_unique<AudioReencoder>();
            if (std::string e = enc->Open(s, format); !e.empty())
                return e;
            AVStream* st = avformat_new_stream(raw, nullptr);
            if (!st || avcodec_parameters_from_context(st->codecpar, enc->Encoder()) < 0)
                return errorText(AVERROR(ENOMEM));
            st->time_base = enc->Encoder()->time_base;
            encoders.push_back(std::move(enc));
        } else if (!AddCopiedStream(raw, s, error)) {
            return error;
        }
    }
    // The header goes into a growing memory buffer, so no file is touched; Trial throws the bytes
    // away.
    if ((ret = avio_open_dyn_buf(&raw->pb)) < 0)
        return errorText(ret);
    ret = avformat_write_header(raw, nullptr);
    if (ret < 0)
        return log.Explain(errorText(ret));
    return {};
}

// One way of writing the source into format.
struct Attempt {
    const AVOutputFormat* Format = nullptr;
    std::vector<CopyMode> Modes;
    std::vector<std::string> Refused;   // streams the muxer cannot take, described
    std::vector<std::string> Notes;     // streams re-encoded, and why
    bool VideoRefused = false;
    bool AudioRefused = false;
    bool Usable = false;                // every wanted stream has a way in, and the header was written
    std::string Error;                  // the header's refusal, when nothing pinned it on one stream
};

// Plans one way of writing the source into format and reports whether it works. Streams the muxer
// does not list are refused first. If the full header still fails, every stream that is copied or
// split is tried alone, and those failing alone are refused too. The full header is then written
// once more.
Attempt attempt(const AVOutputFormat* format, const InputHeader& header, int compliance)
{
    Attempt a;
    a.Format = format;
    a.Modes.assign(header.Streams.size(), CopyMode::Skip);
    const std::string muxer = format->name;
    // A refused video stream makes the whole attempt unusable. A refused audio stream is
    // re-encoded when AudioReencoder has an encoder for this format, and left out otherwise; both
    // cases are noted. Other types are dropped without a note.
    auto refuse = [&](const InputStream& s) {
        a.Refused.push_back(streamText(s));
        if (s.Type() == AVMEDIA_TYPE_VIDEO) {
            a.VideoRefused = true;
            a.Modes[s.Index] = CopyMode::Skip;
        } else if (s.Type() == AVMEDIA_TYPE_AUDIO) {
            a.AudioRefused = true;
            const AVCodec* enc = AudioReencoder::EncoderFor(format);
            a.Modes[s.Index] = enc ? CopyMode::Encode : CopyMode::Skip;
            a.Notes.push_back(enc ? streamText(s) + " is re-encoded as " + enc->name + ": the " + muxer
                                        + " format cannot take it as copied"
                                  : streamText(s) + " is left out: the " + muxer + " format cannot take it");
        } else {
            a.Modes[s.Index] = CopyMode::Skip;
        }
    };
    for (const InputStream& s : header.Streams) {
        if (!wanted(s))
            continue;
        const AVCodecID id = s.Params->codec_id;
        // Only an answer of 0 refuses here; a negative "cannot tell" lets the stream go on, and
        // the trial header decides.
        if (avformat_query_codec(format, id, compliance) == 0) {
            refuse(s);
            continue;
        }
        a.Modes[s.Index] = CopyMode::Copy;
        // When an audio stream's packets hold several frames, a parser splits them, else the
        // container's encoder re-encodes them; with neither available the stream stays Copy.
        if (s.Type() == AVMEDIA_TYPE_AUDIO && PacketSplitter::Wanted(id)) {
            if (PacketSplitter::Available(id)) {
                a.Modes[s.Index] = CopyMode::Split;
            } else if (const AVCodec* enc = AudioReencoder::EncoderFor(format)) {
                a.Modes[s.Index] = CopyMode::Encode;
                a.Notes.push_back(streamText(s) + " is re-encoded as " + enc->name
                                  + ": its packets hold several frames and no parser splits them");
            }
        }
    }
    std::string error = tryHeader(format, header, a.Modes);
    if (!error.empty()) {
        // Find the streams the muxer refuses on their own; a refusal of the
        // combination (DV with two audio pairs) pins on none of them.
        for (const InputStream& s : header.Streams) {
            // Re-encoded streams are not tried alone; only streams carried as they are can be
            // blamed.
            if (a.Modes[s.Index] == CopyMode::Skip || a.Modes[s.Index] == CopyMode::Encode)
                continue;
            std::vector<CopyMode> alone(header.Streams.size(), CopyMode::Skip);
            alone[s.Index] = a.Modes[s.Index];
            if (!tryHeader(format, header, alone).empty())
                refuse(s);
        }
        // If only the combination of streams is refused, the error stays, and Usable comes out
        // false below.
        error = tryHeader(format, header, a.Modes);
    }
    a.Error = error;
    const bool any = std::any_of(a.Modes.begin(), a.Modes.end(), [](CopyMode m) { return m != CopyMode::Skip; });
    // Refused audio still leaves the attempt usable; a refused video stream never does.
    a.Usable = error.empty() && any && !a.VideoRefused;
    return a;
}

std::string joinTexts(const std::vector<std::string>& texts)
{
    std::string out;
    for (const std::string& t : texts)
        out += (out.empty() ? "" : ", ") + t;
    return out;
}

} // namespace

AVStream* AddCopiedStream(AVFormatContext* output, const InputStream& s, std::string& error)
{
    AVStream* st = avformat_new_stream(output, nullptr);
    if (!st) {
        error = errorText(AVERROR(ENOMEM));
        return nullptr;
    }
    int ret = avcodec_parameters_copy(st->codecpar, s.Params.get());
    if (ret < 0) {
        error = "cannot copy stream " + std::to_string(s.Index) + ": " + errorText(ret);
        return nullptr;
    }
    // Keep the source's codec tag only where the container maps it to the same codec.
    const AVOutputFormat* f = output->oformat;
    unsigned tag = s.Params->codec_tag;
    // The source's tag is kept only when the container's tag table maps it back to the same codec
    // and also has some tag of its own for that codec. Otherwise it is set to 0, and the muxer
    // chooses.
    if (tag && f->codec_tag) {
        uint32_t mapped = 0;
        if (av_codec_get_id(f->codec_tag, tag) != s.Params->codec_id
            || !av_codec_get_tag2(f->codec_tag, s.Params->codec_id, &mapped))
            tag = 0;
    } else if (!f->codec_tag) {
        // A container without a tag table gets no tag.
        tag = 0;
    }
    st->codecpar->codec_tag = tag;
    st->time_base = s.TimeBase;
    st->avg_frame_rate = s.AvgFrameRate;
    st->r_frame_rate = s.RealFrameRate;
    st->disposition = s.Disposition;
    if (s.DisplayMatrix) {
        // The display matrix is nine 32-bit values, a 3×3 matrix, copied as stream side data.
        uint8_t* sd = av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9);
        if (!sd) {
            error = errorText(AVERROR(ENOMEM));
            return nullptr;
        }
        memcpy(sd, s.DisplayMatrix->data(), sizeof(int32_t) * 9);
    }
    return st;
}

std::string PlanRemux(const InputHeader& header, const QString& fileName, RemuxPlan& plan)
{
    // Cleared first, so a failed plan leaves nothing from an earlier call.
    plan = RemuxPlan{};
    const Choice choice = chooseMuxers(header, fileName);
    const std::string source = header.FormatName.empty() ? "unknown" : header.FormatName;

    // The name's own container when it writes the source's kind (or the
    // source's kind has no muxer), else the source's container under the
    // name as it is.
    std::vector<const AVOutputFormat*> candidates;
    // When the name fits the source, or the source has no muxer, only ByName is tried. When the
    // name does not fit, ByName is tried and then BySource. With no muxer for the name, only
    // BySource is tried, and with neither the list stays empty.
    if (choice.ByName && (choice.NameFitsSource || !choice.BySource))
        candidates.push_back(choice.ByName);
    else if (choice.ByName)
        candidates = {choice.ByName, choice.BySource};
    else if (choice.BySource)
        candidates.push_back(choice.BySource);

    std::string why;
    Attempt fallback;  // the first candidate that could write with some audio re-encoded
    for (const AVOutputFormat* f : candidates) {
        Attempt a = attempt(f, header, FF_COMPLIANCE_NORMAL);
        // Taken at once only when no audio had to be re-encoded or left out.
        if (a.Usable && !a.AudioRefused) {
            plan.Format = f;
            plan.FileName = fileName;
            plan.Modes = a.Modes;
            plan.Notes = a.Notes;
            return {};
        }
        if (a.Usable && !fallback.Format)
            fallback = a;
        // Only the first candidate's reason is kept; it explains the move to Matroska.
        if (why.empty())
            why = !a.Refused.empty() ? "the " + std::string(f->name) + " format cannot take " + joinTexts(a.Refused)
                                     : "the " + std::string(f->name) + " format refuses the streams: " + a.Error;
    }
    if (candidates.empty())
        why = "no muxer writes the " + source + " container";

    const AVOutputFormat* mkv = muxerNamed("matroska");
    // Experimental compliance lets Matroska accept codecs that the strict query would refuse.
    Attempt m = attempt(mkv, header, FF_COMPLIANCE_EXPERIMENTAL);
    // Matroska wins when it takes every audio stream as it is, or when no candidate gave a usable
    // fallback. A Matroska attempt that loses audio gives way to a usable candidate.
    if (m.Usable && (!m.AudioRefused || !fallback.Format)) {
        const QFileInfo info(fileName);
        // "clip.ts" becomes "clip.mkv", "clip" becomes "clip.mkv", and "clip.MKV" stays as it is.
        const QString mkvName = info.suffix().compare(QLatin1String("mkv"), Qt::CaseInsensitive) == 0
            ? fileName
            : (info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - info.suffix().size() - 1))
                + QStringLiteral(".mkv");
        plan.Format = mkv;
        plan.FileName = mkvName;
        plan.Modes = m.Modes;
        // The note is added only when the name actually changes.
        if (mkvName != fileName)
            plan.Notes.push_back("written as Matroska, \"" + QFileInfo(mkvName).fileName().toStdString()
                                 + "\" in place of \"" + info.fileName().toStdString() + "\": " + why);
        plan.Notes.insert(plan.Notes.end(), m.Notes.begin(), m.Notes.end());
        return {};
    }
    if (fallback.Format) {
        plan.Format = fallback.Format;
        plan.FileName = fileName;
        plan.Modes = fallback.Modes;
        plan.Notes = fallback.Notes;
        return {};
    }
    // Names the first candidate's muxer, or "matroska" when there was no candidate.
    return "no stream of it can be copied into a " + std::string(candidates.empty() ? "matroska" : candidates.front()->name)
        + " file (" + why + ")";
}

} // namespace media
