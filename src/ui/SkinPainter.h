// The skinned windows' frame: a small "Face" bitmap (magenta outer ring, dark
// border, a 31-row title band with the film-strip icon, a white line, the
// body colour) stretched to a window by nine pieces, and the rounded outline
// that cuts the magenta ring and the corners away.
//
// The painting is a function on images so tests can check it without a
// window; PaintSkin(window, image, name) applies it to a window.
#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

class QLabel;
class QWidget;

namespace ui {

// Name of the frame bitmap every skinned window paints from.
inline constexpr const char* FaceResource = "Face";
// Layout of a Face bitmap at device pixel ratio 1.
inline constexpr int FaceSize = 100;
inline constexpr int TitleBandHeight = 31;

// The nine pieces of face (FaceSize x FaceSize times scale) stretched over an
// image of size x scale device pixels. scale is the device pixel ratio the
// face was drawn for (1 or 2); every coordinate of the layout scales with it.
// The result is opaque RGB32 with the same device pixel ratio.
QImage PaintSkin(const QImage& face, QSize size, int scale = 1);

// The window outline for an image placed at imageRect (logical pixels): a
// rectangle one pixel in from the image's edges on every side, so the
// magenta ring stays outside, with corners cut along a 9 x 9 ellipse.
QRegion SkinOutline(const QRect& imageRect);

// A frame bitmap from the resources (":/pictures/<name>.png", or its @2x
// version when scale is 2). Null when there is none.
QImage LoadSkinBitmap(const QString& name, int scale = 1);

// Gives window its outline and paints the frame into image (sized as it is
// now), drawn for the window's device pixel ratio. Returns false, painting
// nothing, when the bitmap resource is missing.
bool PaintSkin(QWidget* window, QLabel* image, const QString& resourceName = QString::fromLatin1(FaceResource));

} // namespace ui
