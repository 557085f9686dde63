/*
 * Builds a drop shadow as pure image work. Update sizes the picture to the owner plus Spread on
 * each side and fills it opaque black. It paints the shape white, blurs it three times at
 * distances 1 to 3, and blacks the shape out again. It then moves the blue byte into alpha and
 * colours every pixel by that alpha. Recolour repeats only the last step. The size check and the
 * dirty flag decide whether Update blurs again, and rebuilds_ counts how often it does.
 */
#include "ui/ShadowPicture.h"

#include <algorithm>
#include <array>

namespace ui {

namespace {

// Built once; the per-pixel colour scaling looks it up instead of dividing.
const std::array<std::uint8_t, 256 * 256>& table()
{
    // Built on the first call and kept for the process: 65536 entries, for example (255, 128)
    // gives 128 and (128, 128) gives 16384 / 255 = 64.
    static const auto t = [] {
        std::array<std::uint8_t, 256 * 256> m{};
        for (int i = 0; i < 256; ++i)
            for (int j = 0; j < 256; ++j)
                m[i * 256 + j] = std::uint8_t(i * j / 255);
        return m;
    }();
    return t;
}

// Sets blue, green and red of every pixel of region (picture coordinates) to v.
void fillShape(QImage& image, const QRegion& region, std::uint8_t v)
{
    const QRect bounds = image.rect();
    for (const QRect& r : region) {
        // Clipping keeps rectangles that reach past the picture inside scanLine's rows. A
        // rectangle wholly outside gives an empty intersection, and its loops do not run.
        const QRect c = r.intersected(bounds);
        for (int y = c.top(); y <= c.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = c.left(); x <= c.right(); ++x)
                line[x] = (line[x] & 0xFF000000u) | (QRgb(v) << 16) | (QRgb(v) << 8) | v;
        }
    }
}

// Step 7's second half: colour premultiplied by the alpha the pixel holds.
void renderColour(QImage& image, const QColor& colour)
{
    const auto& t = table();
    const int cr = colour.red(), cg = colour.green(), cb = colour.blue();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The alpha byte is kept and each channel becomes colour * alpha / 255, the
            // premultiplied form: red 200 at alpha 128 gives 100.
            const int a = qAlpha(line[x]);
            line[x] = (QRgb(a) << 24) | (QRgb(t[cr * 256 + a]) << 16) | (QRgb(t[cg * 256 + a]) << 8) | t[cb * 256 + a];
        }
    }
}

} // namespace

std::uint8_t MulTable(int i, int j)
{
    // Out-of-range arguments are clamped, so MulTable(300, -5) reads entry (255, 0), which is 0.
    return table()[std::clamp(i, 0, 255) * 256 + std::clamp(j, 0, 255)];
}

void BlurPass(QImage& picture, int d)
{
    const int w = picture.width(), h = picture.height();
    if (w == 0 || h == 0)
        return;
    // The stride comes from bytesPerLine, so rows are addressed by the real line length and not by
    // the width.
    const int stride = int(picture.bytesPerLine() / 4);
    auto* px = reinterpret_cast<QRgb*>(picture.bits());
    for (int y = 0; y < h; ++y) {
        // Clamping repeats the edge rows and columns: for y below d the upper row is row 0.
        const QRgb* up = px + std::clamp(y - d, 0, h - 1) * stride;
        const QRgb* down = px + std::clamp(y + d, 0, h - 1) * stride;
        QRgb* line = px + y * stride;
        for (int x = 0; x < w; ++x) {
            const int l = std::clamp(x - d, 0, w - 1), r = std::clamp(x + d, 0, w - 1);
            const QRgb a = up[l], b = up[r], c = down[l], e = down[r];
            // Four bytes sum to at most 1020, so the sum cannot carry into the next channel, and
            // the shift truncates the average.
            const QRgb blue = ((a & 0xFF) + (b & 0xFF) + (c & 0xFF) + (e & 0xFF)) >> 2;
            const QRgb green = (((a >> 8) & 0xFF) + ((b >> 8) & 0xFF) + ((c >> 8) & 0xFF) + ((e >> 8) & 0xFF)) >> 2;
            const QRgb red = (((a >> 16) & 0xFF) + ((b >> 16) & 0xFF) + ((c >> 16) & 0xFF) + ((e >> 16) & 0xFF)) >> 2;
            line[x] = (line[x] & 0xFF000000u) | (red << 16) | (green << 8) | blue;
        }
    }
}

// Starts as a transparent 1 x 1 image, so Image() is never null before the first Update. dirty_
// starting true makes that first Update rebuild.
ShadowPicture::ShadowPicture() : image_(1, 1, QImage::Format_ARGB32_Premultiplied)
{
    image_.fill(0);
}

bool ShadowPicture::Update(QSize ownerSize, const QRegion& outline, const QColor& colour)
{
    // An owner of 400 x 300 gets a 432 x 332 picture.
    const QSize size(ownerSize.width() + 2 * Spread, ownerSize.height() + 2 * Spread);
    if (image_.size() != size) {
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        dirty_ = true;
    }
    // Same size and not dirty returns without work, so moving the owner never adds to rebuilds_.
    if (!dirty_)
        return false;
    dirty_ = false;
    ++rebuilds_;

    // Every pixel starts with alpha 255 and black colour. The blur touches only red, green and
    // blue, so alpha stays opaque until it is replaced below.
    image_.fill(0xFF000000u);
    const QRegion shape = outline.isEmpty()
        ? QRegion(QRect(QPoint(Spread, Spread), ownerSize))
        : outline.translated(Spread, Spread);
    fillShape(image_, shape, 0xFF);
    for (int d = 1; d <= 3; ++d)
        BlurPass(image_, d);
    // Zeroing the shape after the blur leaves shadow only around the window, and alpha 0
    // underneath it.
    fillShape(image_, shape, 0);

    // The alpha is the blur's blue byte.
    for (int y = 0; y < image_.height(); ++y) {
        // Black and white were blurred alike in all three channels, so blue equals green and red,
        // and it serves as the shadow's alpha.
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = 0; x < image_.width(); ++x)
            line[x] = (line[x] & 0x00FFFFFFu) | ((line[x] & 0xFF) << 24);
    }
    renderColour(image_, colour);
    return true;
}

void ShadowPicture::Recolour(const QColor& colour)
{
    // Reads the alpha Update stored and writes new colour bytes only, so it neither blurs nor
    // changes rebuilds_ or dirty_.
    renderColour(image_, colour);
}

} // namespace ui
