// The picture of a window's drop shadow: the owner's shape (its outline
// region, or its rectangle) drawn white into a picture 16 pixels larger on
// every side, blurred by three in-place passes, cut out again under the
// window, and turned into colour premultiplied by an alpha taken from the
// blur. Pure image work, so tests check it without a window; TFormShadow puts
// it on the screen.
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QSize>

#include <cstdint>

namespace ui {

// Entry (i, j) is i * j / 255, truncated: a colour byte scaled by an alpha.
std::uint8_t MulTable(int i, int j);

// One blur pass with distance d over a 32-bit picture, in place: rows from top
// to bottom, pixels from left to right; blue, green and red each become the
// sum of the same byte at the four diagonal neighbours (x +- d, y +- d),
// coordinates clamped to the picture, divided by 4. Rows above the current
// one are read as this pass already wrote them. Alpha is left alone.
void BlurPass(QImage& picture, int d);

class ShadowPicture {
public:
    static constexpr int Spread = 16;

    ShadowPicture();

    // Rebuilds the picture for an owner of ownerSize whose shape is outline
    // (owner coordinates; an empty region means the owner's rectangle), if the
    // size changed or the picture is dirty. Returns true when it rebuilt.
    bool Update(QSize ownerSize, const QRegion& outline, const QColor& colour);
    // New colour from the alpha the picture holds: no new blur.
    void Recolour(const QColor& colour);
    void MarkDirty() { dirty_ = true; }
    bool Dirty() const { return dirty_; }

    // ARGB32 premultiplied, (owner width + 32) x (owner height + 32).
    const QImage& Image() const { return image_; }
    // How many times the blur ran: a move must not add to it.
    int RebuildCount() const { return rebuilds_; }

private:
    QImage image_;
    bool dirty_ = true;
    int rebuilds_ = 0;
};

} // namespace ui
