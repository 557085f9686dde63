#include "ui/media/WidgetPanelRenderer.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace media {

WidgetPanelRenderer::WidgetPanelRenderer(QWidget* panel, std::function<void(QSize)> onResize)
    : panel_(panel), onResize_(std::move(onResize))
{
    if (panel_)
        panel_->installEventFilter(this);
}

WidgetPanelRenderer::~WidgetPanelRenderer()
{
    if (panel_) {
        restorePanel();
        panel_->removeEventFilter(this);
        panel_->update();
    }
}

QWidget* WidgetPanelRenderer::panel() const { return panel_; }

QSize WidgetPanelRenderer::panelSize() const
{
    if (!panel_)
        return {};
    return panel_->size() * panel_->devicePixelRatioF();
}

QRect WidgetPanelRenderer::pictureRect(QSize picture) const
{
    if (!panel_ || picture.isEmpty())
        return {};
    const QRect area = panel_->rect();
    const QSize fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
}

void WidgetPanelRenderer::setFrame(const QImage& frame)
{
    frame_ = frame;
    if (!panel_)
        return;
    // While a picture is shown the panel is painted whole here, so Qt need not
    // clear it first; the panel's own setting comes back with clear().
    if (!opaqueSet_) {
        opaqueBefore_ = panel_->testAttribute(Qt::WA_OpaquePaintEvent);
        panel_->setAttribute(Qt::WA_OpaquePaintEvent, true);
        opaqueSet_ = true;
    }
    panel_->update();
}

void WidgetPanelRenderer::restorePanel()
{
    if (panel_ && opaqueSet_)
        panel_->setAttribute(Qt::WA_OpaquePaintEvent, opaqueBefore_);
    opaqueSet_ = false;
}

void WidgetPanelRenderer::clear()
{
    frame_ = QImage();
    restorePanel();
    if (panel_)
        panel_->update();
}

bool WidgetPanelRenderer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != panel_)
        return false;
    if (event->type() == QEvent::Resize && onResize_)
        onResize_(panelSize());
    if (event->type() != QEvent::Paint || frame_.isNull())
        return false;
    QPainter painter(panel_);
    const QRect target = pictureRect(frame_.size());
    // Black bars around the picture only: at full size every byte painted twice costs.
    const QRect area = panel_->rect();
    QRegion bars(area);
    bars -= target;
    for (const QRect& r : bars)
        painter.fillRect(r, Qt::black);
    if (target.size() == frame_.size()) {
        // The usual case: pictures arrive converted to the size they are drawn at.
        painter.drawImage(target.topLeft(), frame_);
    } else {
        // Only the frames converted before the panel changed size (or on a
        // scaled screen) need scaling here.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame_);
    }
    return true;
}

} // namespace media
