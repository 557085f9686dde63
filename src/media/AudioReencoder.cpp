/*
 * Re-encodes one audio stream for an output format. Open picks an encoder the format accepts,
 * opens the source's decoder and configures the encoder, and it must succeed before Feed is
 * called. Each Feed decodes a packet, resamples the frames to the encoder's layout, format and
 * rate, and buffers the samples in a FIFO. The FIFO is encoded in frame_size chunks, and each
 * packet goes to the sink with the source's time base and stream index. A null packet flushes the
 * decoder, the resampler, the FIFO remainder and the encoder, after which Feed does nothing. Each
 * step returns an error text, empty on success, and the first non-empty one ends the call.
 */
#include "media/AudioReencoder.h"

#include "media/InputSource.h"
#include "media/OpenDecoder.h"

namespace media {

const AVCodec* AudioReencoder::EncoderFor(const AVOutputFormat* format)
{
    // The container's usual audio codec first, then widely played ones.
    const AVCodecID ids[] = {format->audio_codec, AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2,
                             AV_CODEC_ID_AC3, AV_CODEC_ID_VORBIS, AV_CODEC_ID_PCM_S16LE};
    for (AVCodecID id : ids) {
        // avformat_query_codec returns 0 for a codec the format cannot hold; only that result
        // skips a codec, so a negative "unknown" answer still lets it be tried.
        if (id == AV_CODEC_ID_NONE || avformat_query_codec(format, id, FF_COMPLIANCE_NORMAL) == 0)
            continue;
        if (const AVCodec* c = avcodec_find_encoder(id))
            return c;
    }
    return nullptr;
}

std::string AudioReencoder::Open(const InputStream& stream, const AVOutputFormat* format)
{
    const AVCodec* encoder = EncoderFor(format);
    if (!encoder)
        return std::string("no audio encoder for the ") + format->name + " format";
    sourceTimeBase_ = stream.TimeBase;
    sourceIndex_ = stream.Index;
    std::string error;
    dec_ = OpenDecoder(*stream.Params, stream.TimeBase, &error);
    if (!dec_)
        return error;

    enc_.reset(avcodec_alloc_context3(encoder));
    if (!enc_)
        return errorText(AVERROR(ENOMEM));
    // 48000 is used when the decoder reports no rate.
    int rate = dec_->sample_rate > 0 ? dec_->sample_rate : 48000;
    if (encoder->supported_samplerates) {
        int nearest = 0;
        // The closest supported rate is chosen: 44100 against 48000 and 32000 gives 48000. Because
        // the comparison is strict, a tie keeps the earlier rate in the list.
        for (const int* r = encoder->supported_samplerates; *r; ++r)
            if (!nearest || std::abs(*r - rate) < std::abs(nearest - rate))
                nearest = *r;
        rate = nearest;
    }
    enc_->sample_rate = rate;
    enc_->time_base = AVRational{1, rate};
    const int channels = dec_->ch_layout.nb_channels > 0 ? dec_->ch_layout.nb_channels : 2;
    if (dec_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&enc_->ch_layout, channels);
    else
        av_channel_layout_copy(&enc_->ch_layout, &dec_->ch_layout);
    if (encoder->ch_layouts) {
        bool ok = false;
        // A layout the encoder does not list falls back to the default layout for at most two
        // channels, so 5.1 becomes stereo.
        for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels; ++l)
            ok = ok || av_channel_layout_compare(l, &enc_->ch_layout) == 0;
        if (!ok) {
            av_channel_layout_uninit(&enc_->ch_layout);
            av_channel_layout_default(&enc_->ch_layout, std::min(channels, 2));
        }
    }
    enc_->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : dec_->sample_fmt;
    // The decoder's sample format is kept if the encoder accepts it; otherwise the encoder's first
    // listed format is used.
    if (encoder->sample_fmts)
        for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == dec_->sample_fmt)
                enc_->sample_fmt = *f;
    if (format->flags & AVFMT_GLOBALHEADER)
        enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int ret = avcodec_open2(enc_.get(), encoder, nullptr);
    if (ret < 0)
        return "cannot open the " + std::string(encoder->name) + " audio encoder: " + errorText(ret);

    // The 4096-sample capacity is only a starting size; av_audio_fifo_write enlarges the FIFO as
    // needed.
    fifo_.reset(av_audio_fifo_alloc(enc_->sample_fmt, enc_->ch_layout.nb_channels, 4096));
    frame_ = makeFrame();
    packet_ = makePacket();
    if (!fifo_ || !frame_ || !packet_)
        return errorText(AVERROR(ENOMEM));
    return {};
}

std::string AudioReencoder::Feed(const AVPacket* packet, const Sink& sink)
{
    if (flushed_)
        return {};
    int ret = avcodec_send_packet(dec_.get(), packet);
    if (ret == AVERROR(EAGAIN)) {
        // Full: take its frames, then it takes the packet.
        if (std::string e = drain(sink); !e.empty())
            return e;
        ret = avcodec_send_packet(dec_.get(), packet);
    }
    // A decoder refusing a damaged packet costs that packet only.
    if (ret < 0 && ret != AVERROR_EOF && packet)
        return {};
    if (std::string e = drain(sink); !e.empty())
        return e;
    if (packet)
        return {};
    // Sending the null packet above put the decoder into drain mode, and drain has already
    // collected its last frames.
    flushed_ = true;
    // The resampler exists only once a frame has been decoded. Converting with no input releases
    // the samples it is still holding.
    if (swr_) {
        if (std::string e = decoded(nullptr, sink); !e.empty())
            return e;
    }
    if (std::string e = encodeFifo(true, sink); !e.empty())
        return e;
    return encode(nullptr, sink);
}

std::string AudioReencoder::drain(const Sink& sink)
{
    for (;;) {
        FramePtr frame = makeFrame();
        if (!frame)
            return errorText(AVERROR(ENOMEM));
        const int ret = avcodec_receive_frame(dec_.get(), frame.get());
        // EAGAIN means the decoder needs more input, and EOF means it is fully drained; neither is
        // an error.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return {};
        if (ret < 0)
            return "decoding audio failed: " + errorText(ret);
        if (std::string e = decoded(frame.get(), sink); !e.empty())
            return e;
    }
}

std::string AudioReencoder::decoded(AVFrame* frame, const Sink& sink)
{
    // The resampler is built from the first decoded frame's own layout, format and rate, and every
    // later frame goes through the same context.
    if (frame && !swr_) {
        SwrContext* s = nullptr;
        int ret = swr_alloc_set_opts2(&s, &enc_->ch_layout, enc_->sample_fmt, enc_->sample_rate, &frame->ch_layout,
                                      static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        swr_.reset(s);
        if (ret >= 0)
            ret = swr_init(s);
        if (ret < 0)
            return "cannot convert the audio for the encoder: " + errorText(ret);
    }
    if (frame && nextPts_ == AV_NOPTS_VALUE) {
        const int64_t t = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        // Only the first frame's timestamp is used, rescaled to 1/rate; after that, timestamps
        // count samples. A first pts of 90000 in 1/90000 at 48000 Hz gives 48000.
        nextPts_ = t == AV_NOPTS_VALUE ? 0 : av_rescale_q(t, sourceTimeBase_, enc_->time_base);
    }
    const int inSamples = frame ? frame->nb_samples : 0;
    // This is an upper bound on the output. At a flush with nothing buffered it is 0, and nothing
    // is written.
    const int room = swr_get_out_samples(swr_.get(), inSamples);
    if (room <= 0)
        return {};
    FramePtr out = makeFrame();
    out->format = enc_->sample_fmt;
    out->nb_samples = room;
    av_channel_layout_copy(&out->ch_layout, &enc_->ch_layout);
    int ret = av_frame_get_buffer(out.get(), 0);
    if (ret < 0)
        return errorText(ret);
    const int got = swr_convert(swr_.get(), out->data, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                inSamples);
    if (got < 0)
        return "converting audio failed: " + errorText(got);
    if (got > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(out->data), got) < got)
        return errorText(AVERROR(ENOMEM));
    return encodeFifo(false, sink);
}

std::string AudioReencoder::encodeFifo(bool last, const Sink& sink)
{
    // 1024 is used when the encoder takes frames of any size (frame_size 0). With 2500 samples
    // buffered, two chunks of 1024 are encoded and 452 wait; on the last call those 452 form a
    // third, shorter chunk.
    const int frameSize = enc_->frame_size > 0 ? enc_->frame_size : 1024;
    while (av_audio_fifo_size(fifo_.get()) >= frameSize || (last && av_audio_fifo_size(fifo_.get()) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
        // av_frame_get_buffer needs a frame that holds no buffers, so the previous chunk's buffers
        // are released first.
        av_frame_unref(frame_.get());
        frame_->format = enc_->sample_fmt;
        frame_->nb_samples = n;
        frame_->sample_rate = enc_->sample_rate;
        av_channel_layout_copy(&frame_->ch_layout, &enc_->ch_layout);
        int ret = av_frame_get_buffer(frame_.get(), 0);
        if (ret < 0)
            return errorText(ret);
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), n) < n)
            return errorText(AVERROR(EIO));
        // Because the time base is 1/rate, the pts advances by the number of samples in each
        // chunk.
        frame_->pts = nextPts_;
        nextPts_ += n;
        if (std::string e = encode(frame_.get(), sink); !e.empty())
            return e;
    }
    return {};
}

std::string AudioReencoder::encode(const AVFrame* frame, const Sink& sink)
{
    // A null frame starts the encoder's flush. The EOF returned when sending to an encoder that is
    // already flushing is tolerated.
    int ret = avcodec_send_frame(enc_.get(), frame);
    if (ret < 0 && ret != AVERROR_EOF)
        return std::string("encoding audio with ") + enc_->codec->name + " failed: " + errorText(ret);
    for (;;) {
        ret = avcodec_receive_packet(enc_.get(), packet_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return {};
        if (ret < 0)
            return std::string("encoding audio with ") + enc_->codec->name + " failed: " + errorText(ret);
        PacketPtr p = makePacket();
        if (!p)
            return errorText(AVERROR(ENOMEM));
        // The packet is moved out so packet_ can be reused for the next receive, and the sink gets
        // a packet of its own.
        av_packet_move_ref(p.get(), packet_.get());
        // The sink receives timestamps in the source stream's time base and the source's stream
        // index, not the encoder's 1/rate.
        av_packet_rescale_ts(p.get(), enc_->time_base, sourceTimeBase_);
        p->stream_index = sourceIndex_;
        if (std::string e = sink(std::move(p)); !e.empty())
            return e;
    }
}

} // namespace media
