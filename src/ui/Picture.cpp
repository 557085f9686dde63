/*
 * Registers the compiled-in pictures once per process and wraps each picture as a 1x image plus an
 * optional 2x image. ForRatio picks one of the two for a device pixel ratio, and
 * WithTransparentColor turns one exact colour transparent in both.
 */
#include "ui/Picture.h"

// The pictures are compiled into the static library, where nothing would
// pull their initialiser into a program; naming it here does.
static void initPictureResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace ui {

void EnsurePictureResources()
{
    // A function-local static is initialised once, even when called from several threads, so
    // Q_INIT_RESOURCE runs a single time however often Load or LoadSkinBitmap call this.
    static const bool done = [] {
        initPictureResources();
        return true;
    }();
    (void)done;
}

namespace {

QImage clearColour(const QImage& source, QRgb colour)
{
    if (source.isNull())
        return source;
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only fully opaque pixels match, and only their red, green and blue are compared.
            // With the olive system-button colour, 0xFF808000 becomes 0 (transparent black), while
            // the same RGB at alpha 200 stays.
            if (qAlpha(line[x]) == 255 && (line[x] & 0xFFFFFFu) == (colour & 0xFFFFFFu))
                line[x] = 0;
        }
    }
    image.setDevicePixelRatio(source.devicePixelRatio());
    return image;
}

} // namespace

// Giving the doubled image a ratio of 2 makes a pixmap built from it draw at the same logical size
// as the single one.
Picture::Picture(QImage single, QImage doubled) : single_(std::move(single)), doubled_(std::move(doubled))
{
    if (!doubled_.isNull())
        doubled_.setDevicePixelRatio(2.0);
}

Picture Picture::Load(const QString& name)
{
    EnsurePictureResources();
    const QString base = QStringLiteral(":/pictures/") + name;
    return Picture(QImage(base + QStringLiteral(".png")), QImage(base + QStringLiteral("@2x.png")));
}

QPixmap Picture::ForRatio(qreal devicePixelRatio) const
{
    // A ratio of 1.5 also takes the doubled image when there is one; a ratio of 1.0, or a missing
    // 2x image, falls back to the single one.
    if (devicePixelRatio > 1.0 && !doubled_.isNull())
        return QPixmap::fromImage(doubled_);
    return QPixmap::fromImage(single_);
}

Picture Picture::WithTransparentColor(const QColor& colour) const
{
    // An invalid colour returns an unchanged copy.
    if (!colour.isValid())
        return *this;
    return Picture(clearColour(single_, colour.rgb()), clearColour(doubled_, colour.rgb()));
}

} // namespace ui
