// Where the player draws its pictures: the panel widget given to
// TFFPlayer::Open. The engine knows the panel only by pointer; painting on it
// needs the widget classes, so the drawing lives in the upper library
// (ui/media/WidgetPanelRenderer.h) and reaches the player through
// PlayerOutputs (media/PlayerOutputs.h).
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>

class QWidget;

namespace media {

class PanelRenderer {
public:
    // Makes the renderer of a panel; onResize is told the panel's new size
    // (device pixels) whenever it changes.
    using Factory = std::function<std::unique_ptr<PanelRenderer>(QWidget* panel, std::function<void(QSize)> onResize)>;

    virtual ~PanelRenderer() = default;

    virtual QWidget* panel() const = 0;
    // Device pixels; empty once the panel is gone.
    virtual QSize panelSize() const = 0;
    // Where a picture of the given (upright) size is drawn in the panel.
    virtual QRect pictureRect(QSize picture) const = 0;
    virtual void setFrame(const QImage& frame) = 0;
    // Shows nothing: the panel paints itself again.
    virtual void clear() = 0;
};

} // namespace media
