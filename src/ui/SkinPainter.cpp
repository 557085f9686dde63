#include "ui/SkinPainter.h"

#include "ui/Picture.h"

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace ui {

namespace {

// Copies src of face into dst of image, through a temporary bitmap of
// tempSize when one is given (the stretch goes source -> temporary ->
// destination, nearest pixel each time, so rows and columns are repeated,
// never blended).
void drawPiece(QPainter& painter, const QImage& face, const QRect& src, const QRect& dst, QSize tempSize = {})
{
    if (dst.width() <= 0 || dst.height() <= 0 || src.width() <= 0 || src.height() <= 0)
        return;
    if (!tempSize.isValid() || tempSize == src.size()) {
        painter.drawImage(dst, face, src);
        return;
    }
    QImage temp(tempSize, QImage::Format_RGB32);
    {
        QPainter tp(&temp);
        tp.drawImage(QRect(QPoint(0, 0), tempSize), face, src);
    }
    painter.drawImage(dst, temp);
}

// Pixels cut from the i-th row (0 = the outermost) of a corner of the
// outline: the pixels whose centres lie outside a quarter of a 9 x 9 ellipse.
int cornerInset(int i)
{
    constexpr double r = 4.5;
    const double dy = r - (i + 0.5);
    if (dy <= 0)
        return 0;
    const double dx = std::sqrt(r * r - dy * dy);
    return std::max(0, int(std::ceil(r - dx - 0.5)));
}

} // namespace

QImage PaintSkin(const QImage& face, QSize size, int scale)
{
    const int s = std::max(1, scale);
    const int iw = size.width() * s, ih = size.height() * s;
    QImage image(std::max(iw, 1), std::max(ih, 1), QImage::Format_RGB32);
    image.fill(Qt::black);
    if (face.isNull() || iw <= 0 || ih <= 0) {
        image.setDevicePixelRatio(s);
        return image;
    }

    const QImage src = face.convertToFormat(QImage::Format_RGB32);
    const int fw = src.width(), fh = src.height();
    const int c40 = 40 * s, c20 = 20 * s;
    QPainter p(&image); // device pixels throughout: the ratio is set at the end
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    auto box = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };

    drawPiece(p, src, box(0, 0, c40, c40), box(0, 0, c40, c40));                                   // top-left
    drawPiece(p, src, box(fw - c40, 0, fw, c40), box(iw - c40, 0, iw, c40));                       // top-right
    drawPiece(p, src, box(41 * s, 0, 61 * s, c40), box(c40, 0, iw - c40, c40), QSize(c20, c40));   // top edge
    drawPiece(p, src, box(0, fh - c20, c20, fh), box(0, ih - c20, c20, ih));                       // bottom-left
    drawPiece(p, src, box(fw - c20, fh - c20, fw, fh), box(iw - c20, ih - c20, iw, ih));           // bottom-right
    drawPiece(p, src, box(0, c40, c20, 80 * s), box(0, c40, c20, ih - c20), QSize(c20, c40));      // left edge
    drawPiece(p, src, box(fw - c20, c40, fw, 80 * s), box(iw - c20, c40, iw, ih - c20), QSize(c20, c40)); // right
    drawPiece(p, src, box(c20, fh - c20, fw - c20, fh), box(c20, ih - c20, iw - c20, ih),
        QSize(fw - c40, c20));                                                                     // bottom edge
    drawPiece(p, src, box(c20, c40, fw - c20, fh - c20), box(c20, c40, iw - c20, ih - c20),
        QSize(fw - c40, c40));                                                                     // centre
    p.end();
    image.setDevicePixelRatio(s);
    return image;
}

QRegion SkinOutline(const QRect& imageRect)
{
    const QRect r = imageRect.adjusted(1, 1, -1, -1);
    if (r.width() <= 0 || r.height() <= 0)
        return {};
    QRegion region;
    for (int i = 0; i < r.height(); ++i) {
        const int fromEdge = std::min(i, r.height() - 1 - i);
        const int inset = std::min(cornerInset(fromEdge), r.width() / 2);
        region += QRect(r.left() + inset, r.top() + i, r.width() - 2 * inset, 1);
    }
    return region;
}

QImage LoadSkinBitmap(const QString& name, int scale)
{
    EnsurePictureResources();
    const QString base = QStringLiteral(":/pictures/") + name;
    if (scale >= 2) {
        QImage big(base + QStringLiteral("@2x.png"));
        if (!big.isNull())
            return big;
    }
    return QImage(base + QStringLiteral(".png"));
}

bool PaintSkin(QWidget* window, QLabel* image, const QString& resourceName)
{
    if (!window || !image)
        return false;
    const int wanted = window->devicePixelRatioF() > 1.0 ? 2 : 1;
    const QImage face = LoadSkinBitmap(resourceName, wanted);
    if (face.isNull())
        return false;
    // The 1x bitmap stands in where no 2x one exists.
    const int faceScale = face.width() >= FaceSize * 2 ? 2 : 1;
    window->setMask(SkinOutline(image->geometry()));
    const QImage painted = PaintSkin(face, image->size(), faceScale);
    image->setPixmap(QPixmap::fromImage(painted));
    window->update();
    return true;
}

} // namespace ui
