/*
 * Builds the filter graph held by a FilterGraph. The source and sink filters are created first,
 * the chain text is parsed between them and the graph is configured. Only then are Graph, Source
 * and Sink set, so a failing Build leaves the object empty. VideoSourceArgs and AudioSourceArgs
 * turn a sample frame into the option text that Build hands to the buffer or abuffer source.
 */
#include "media/FilterGraph.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <sstream>

namespace media {

void FilterGraph::Reset()
{
    Graph.reset();
    Source = Sink = nullptr;
}

std::string FilterGraph::Build(AVMediaType type, const std::string& sourceArgs, const std::string& chain)
{
    // Dropped at once, so any error below leaves no graph from an earlier Build.
    Reset();
    const bool video = type == AVMEDIA_TYPE_VIDEO;
    FilterGraphPtr g(avfilter_graph_alloc());
    if (!g)
        return errorText(AVERROR(ENOMEM));
    AVFilterContext* in = nullptr;
    AVFilterContext* out = nullptr;
    int ret = avfilter_graph_create_filter(&in, avfilter_get_by_name(video ? "buffer" : "abuffer"), "in",
                                           sourceArgs.c_str(), nullptr, g.get());
    if (ret >= 0)
        ret = avfilter_graph_create_filter(&out, avfilter_get_by_name(video ? "buffersink" : "abuffersink"), "out",
                                           nullptr, nullptr, g.get());
    if (ret < 0)
        return std::string("cannot set up the ") + (video ? "video" : "audio") + " filters: " + errorText(ret);

    // For the parser, outputs are the open ends already in the graph: the source's output,
    // labelled "in", feeds the chain, and the chain's end goes to the sink's input, labelled
    // "out".
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        ret = AVERROR(ENOMEM);
    } else {
        outputs->name = av_strdup("in");
        outputs->filter_ctx = in;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = out;
        // An empty chain is parsed as the pass-through filter, so the source is still linked to
        // the sink.
        const std::string text = chain.empty() ? (video ? "null" : "anull") : chain;
        ret = avfilter_graph_parse_ptr(g.get(), text.c_str(), &inputs, &outputs, nullptr);
    }
    // Freed whether parsing succeeded or not.
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (ret >= 0)
        ret = avfilter_graph_config(g.get(), nullptr);
    if (ret < 0)
        return "cannot set up the filters \"" + chain + "\": " + errorText(ret);
    Graph = std::move(g);
    Source = in;
    Sink = out;
    return {};
}

std::string VideoSourceArgs(const AVFrame& f, AVRational timeBase, AVRational fallbackAspect)
{
    AVRational sar = f.sample_aspect_ratio.num > 0 && f.sample_aspect_ratio.den > 0 ? f.sample_aspect_ratio
                                                                                   : fallbackAspect;
    // If either part is zero or negative, the aspect is written as 0/1, which the buffer source
    // reads as unknown. For example, a 720x576 frame with no aspect and a fallback of 16/15 gives
    // pixel_aspect=16/15.
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{0, 1};
    std::ostringstream args;
    args << "video_size=" << f.width << "x" << f.height << ":pix_fmt=" << f.format << ":time_base=" << timeBase.num
         << "/" << timeBase.den << ":pixel_aspect=" << sar.num << "/" << sar.den;
    return args.str();
}

std::string AudioSourceArgs(const AVFrame& f)
{
    char layout[128] = {};
    AVChannelLayout in{};
    // Only a specified, valid layout is copied; otherwise the channel count alone picks the
    // default layout, e.g. 2 channels become "stereo".
    if (f.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && av_channel_layout_check(&f.ch_layout))
        av_channel_layout_copy(&in, &f.ch_layout);
    else
        av_channel_layout_default(&in, f.ch_layout.nb_channels);
    av_channel_layout_describe(&in, layout, sizeof layout);
    av_channel_layout_uninit(&in);
    std::ostringstream args;
    // Audio is stamped in sample units: at 48000 Hz the time base is 1/48000.
    args << "time_base=1/" << f.sample_rate << ":sample_rate=" << f.sample_rate
         << ":sample_fmt=" << av_get_sample_fmt_name(static_cast<AVSampleFormat>(f.format))
         << ":channel_layout=" << layout;
    return args.str();
}

} // namespace media
