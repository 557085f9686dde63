/*
 * Reads a display matrix into a clockwise quarter turn plus flips, then either writes that reading
 * as filter text or applies it to a QImage. Both UprightOf overloads end in the matrix reader; the
 * stream overload first copies the side data into nine ints.
 */
#include "media/Upright.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QTransform>

#include <cmath>

namespace media {

Upright UprightOf(const int32_t* m)
{
    Upright u;
    if (!m)
        return u;
    const double ccw = av_display_rotation_get(m);
    if (std::isnan(ccw))
        return u;
    // Clockwise degrees in [0, 360).
    double theta = -std::round(ccw);
    // Folds the angle into [0, 360). For ccw 90, theta is -90 and floor(-0.25 + 0.0025) is -1, so
    // theta becomes 270.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    // A mirrored matrix shows as a flip that joins the quarter turn: the
    // command line's transpose=cclock_flip / clock_flip.
    if (std::fabs(theta - 90) < 1.0) {
        // At a 90-degree reading, a positive m[3] is taken as mirrored. It is written as 270 with
        // a vertical flip, which is the cclock_flip form.
        u.Clockwise = m[3] > 0 ? 270 : 90;
        u.VFlip = m[3] > 0;
    } else if (std::fabs(theta - 180) < 1.0) {
        u.HFlip = m[0] < 0;
        u.VFlip = m[4] < 0;
    } else if (std::fabs(theta - 270) < 1.0) {
        u.Clockwise = m[3] < 0 ? 90 : 270;
        u.VFlip = m[3] < 0;
    } else if (std::fabs(theta) < 1.0) {
        u.VFlip = m[4] < 0;
    }
    return u;
}

Upright UprightOf(const AVStream& stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return {};
    int32_t m[9];
    memcpy(m, matrix, sizeof m);
    return UprightOf(m);
}

std::string Upright::FilterText() const
{
    std::string text;
    if (Clockwise == 90)
        text = VFlip ? "transpose=clock_flip" : "transpose=clock";
    else if (Clockwise == 270)
        text = VFlip ? "transpose=cclock_flip" : "transpose=cclock";
    if (Clockwise == 90 || Clockwise == 270)
        return HFlip ? text + ",hflip" : text;
    // A 180 turn is written as hflip plus vflip, so a flip already present cancels out. For
    // example, Clockwise 180 with HFlip gives only vflip.
    const bool h = HFlip != (Clockwise == 180);
    const bool v = VFlip != (Clockwise == 180);
    if (h)
        text = "hflip";
    if (v)
        text += text.empty() ? "vflip" : ",vflip";
    return text;
}

QImage Upright::Apply(const QImage& image) const
{
    if (IsNone())
        return image;
    QImage turned = Clockwise ? image.transformed(QTransform().rotate(Clockwise)) : image;
    return HFlip || VFlip ? turned.mirrored(HFlip, VFlip) : turned;
}

} // namespace media
