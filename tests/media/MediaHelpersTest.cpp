// The engine's shared pieces: the upright turn of a display matrix, as filter
// text and on a picture, which must agree.
#include "media/FilterGraph.h"
#include "media/Upright.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
}

#include <QImage>

using namespace media;

namespace {

struct TurnCase {
    double Angle;  // given to av_display_rotation_set
    bool HFlip, VFlip;        // mirrored matrices
    const char* Filter;
};

// A 3x2 grey picture whose six pixels all differ, turned by a filter graph.
QImage filtered(const std::string& chain)
{
    FramePtr in = makeFrame();
    in->format = AV_PIX_FMT_GRAY8;
    in->width = 3;
    in->height = 2;
    EXPECT_GE(av_frame_get_buffer(in.get(), 0), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            in->data[0][y * in->linesize[0] + x] = uint8_t(40 * (y * 3 + x) + 10);
    FilterGraph graph;
    const std::string e = graph.Build(AVMEDIA_TYPE_VIDEO, VideoSourceArgs(*in, {1, 25}), chain);
    EXPECT_EQ(e, "");
    if (!e.empty())
        return {};
    EXPECT_GE(av_buffersrc_add_frame(graph.Source, in.get()), 0);
    FramePtr out = makeFrame();
    EXPECT_GE(av_buffersink_get_frame(graph.Sink, out.get()), 0);
    QImage image(out->width, out->height, QImage::Format_Grayscale8);
    for (int y = 0; y < out->height; ++y)
        memcpy(image.scanLine(y), out->data[0] + y * out->linesize[0], size_t(out->width));
    return image;
}

QImage source()
{
    QImage image(3, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.scanLine(y)[x] = uint8_t(40 * (y * 3 + x) + 10);
    return image;
}

} // namespace

TEST(Upright, FilterTextAndPictureAgreeForEveryTurn)
{
    const TurnCase cases[] = {
        {0, false, false, ""},
        {90, false, false, "transpose=clock"},
        {-90, false, false, "transpose=cclock"},
        {180, false, false, "hflip,vflip"},
        {90, true, false, "transpose=cclock_flip"},
        {-90, true, false, "transpose=clock_flip"},
        {0, true, false, "hflip"},
        {0, false, true, "vflip"},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.Filter);
        int32_t m[9];
        av_display_rotation_set(m, c.Angle);
        av_display_matrix_flip(m, c.HFlip, c.VFlip);
        const Upright u = UprightOf(m);
        EXPECT_EQ(u.FilterText(), c.Filter);
        EXPECT_EQ(u.SwapsSides(), std::string(c.Filter).rfind("transpose", 0) == 0);
        // The probe and the player draw what the encoder and the joiner write.
        const QImage expected = u.IsNone() ? source() : filtered(u.FilterText());
        EXPECT_EQ(u.Apply(source()), expected);
    }
    EXPECT_TRUE(UprightOf(static_cast<const int32_t*>(nullptr)).IsNone());
}
