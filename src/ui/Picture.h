// A picture of the resources (":/pictures/<name>.png") with its twice-size
// version ("<name>@2x.png") when there is one, so a screen with a device
// pixel ratio of 2 shows it sharp.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace ui {

// Registers the compiled-in pictures (":/pictures/..."); Load does it itself.
void EnsurePictureResources();

class Picture {
public:
    Picture() = default;
    // From images: single at 1x, doubled (may be null) at 2x.
    Picture(QImage single, QImage doubled = {});
    // Both sizes of a resource picture; null when it does not exist.
    static Picture Load(const QString& name);

    bool isNull() const { return single_.isNull(); }
    // Size in logical pixels.
    QSize size() const { return single_.size(); }
    // The version for a device pixel ratio, its ratio set.
    QPixmap ForRatio(qreal devicePixelRatio) const;
    const QImage& Single() const { return single_; }
    const QImage& Doubled() const { return doubled_; }

    // A copy in which every pixel of exactly that colour is transparent.
    Picture WithTransparentColor(const QColor& colour) const;

private:
    QImage single_;
    QImage doubled_;
};

} // namespace ui
