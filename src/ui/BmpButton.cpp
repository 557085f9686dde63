/*
 * A button that draws itself from pictures and a caption. It keeps copies of the normal, hot and
 * disabled pictures with the transparent colour cleared; refreshCache rebuilds them whenever a
 * picture or the colour changes, so painting only has to pick one. Enter and leave events switch
 * the hot state, repaint, and emit MouseEnter and MouseLeave. sizeHint and paintEvent lay out the
 * picture and caption the same way, below or to the right, with a fixed gap between them.
 */
#include "ui/BmpButton.h"

#include <QEnterEvent>
#include <QPainter>

namespace ui {

namespace {
// Pixels between picture and caption, used by both sizeHint and paintEvent.
constexpr int CaptionGap = 4;
}

BmpButton::BmpButton(QWidget* parent) : QAbstractButton(parent)
{
    // The button never takes keyboard focus. WA_Hover makes Qt repaint it when the pointer enters
    // or leaves.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setProperty("Tag", 0);
}

BmpButton::BmpButton(QWidget* parent, const QString& objectName, const QRect& geometry) : BmpButton(parent)
{
    setObjectName(objectName);
    setGeometry(geometry);
}

void BmpButton::SetPictures(const Picture& normal, const Picture& hot)
{
    normal_ = normal;
    hot_ = hot;
    refreshCache();
}

void BmpButton::SetPictures(const QString& normalName, const QString& hotName)
{
    // An empty hot name gives a null picture, so CurrentPicture keeps showing the normal picture
    // while hot.
    SetPictures(Picture::Load(normalName), hotName.isEmpty() ? Picture() : Picture::Load(hotName));
}

void BmpButton::SetDisabledPicture(const Picture& disabled)
{
    disabled_ = disabled;
    refreshCache();
}

void BmpButton::SetTransparentColor(const QColor& colour)
{
    transparent_ = colour;
    refreshCache();
}

void BmpButton::SetCaptionPlace(CaptionPlace place)
{
    place_ = place;
    update();
}

void BmpButton::refreshCache()
{
    normalShown_ = shown(normal_);
    hotShown_ = shown(hot_);
    disabledShown_ = shown(disabled_);
    // updateGeometry is needed because sizeHint depends on the normal picture's size.
    updateGeometry();
    update();
}

const Picture& BmpButton::CurrentPicture() const
{
    // With no disabled picture, a disabled button shows the cleared normal picture.
    if (!isEnabled())
        return disabled_.isNull() ? normalShown_ : disabledShown_;
    if (hot_state_ && !hot_.isNull())
        return hotShown_;
    return normalShown_;
}

QSize BmpButton::sizeHint() const
{
    // For example, a 32x32 picture with a 50x14 caption gives 50x50 when the caption is below
    // (32+4+14) and 86x32 when it is to the right (32+4+50). The hint is never smaller than 8x8.
    QSize s = normal_.size();
    if (!text().isEmpty()) {
        const QSize t = fontMetrics().size(Qt::TextSingleLine, text());
        if (place_ == CaptionPlace::Below)
            s = QSize(std::max(s.width(), t.width()), s.height() + CaptionGap + t.height());
        else
            s = QSize(s.width() + CaptionGap + t.width(), std::max(s.height(), t.height()));
    }
    return s.expandedTo(QSize(8, 8));
}

void BmpButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Picture* picture = &CurrentPicture();
    // The pixmap is chosen for the screen's pixel ratio but drawn into the picture's logical size
    // ps.
    const QPixmap pixmap = picture->ForRatio(devicePixelRatioF());
    const QSize ps = picture->size();
    const bool pressed = isDown();
    // While the button is pressed, the picture and caption move 1 pixel right and down.
    const QPoint shift = pressed ? QPoint(1, 1) : QPoint(0, 0);

    if (text().isEmpty()) {
        if (!pixmap.isNull())
            p.drawPixmap(QRect(QPoint((width() - ps.width()) / 2, (height() - ps.height()) / 2) + shift, ps), pixmap);
        return;
    }
    p.setPen(palette().color(foregroundRole()));
    const int th = fontMetrics().height();
    if (place_ == CaptionPlace::Below) {
        // The gap counts only when there is a picture, so a caption with no picture is centred on
        // its own.
        const int total = ps.height() + (ps.isEmpty() ? 0 : CaptionGap) + th;
        const int top = (height() - total) / 2;
        if (!pixmap.isNull())
            p.drawPixmap(QRect(QPoint((width() - ps.width()) / 2, top) + shift, ps), pixmap);
        const int textTop = top + ps.height() + (ps.isEmpty() ? 0 : CaptionGap);
        p.drawText(QRect(0, textTop, width(), th).translated(shift), Qt::AlignHCenter | Qt::AlignTop, text());
    } else {
        const int tw = fontMetrics().horizontalAdvance(text());
        const int total = ps.width() + (ps.isEmpty() ? 0 : CaptionGap) + tw;
        // Clamped at 0 so that when picture and caption are wider than the button, they start at
        // its left edge.
        const int left = std::max(0, (width() - total) / 2);
        if (!pixmap.isNull())
            p.drawPixmap(QRect(QPoint(left, (height() - ps.height()) / 2) + shift, ps), pixmap);
        const int textLeft = left + ps.width() + (ps.isEmpty() ? 0 : CaptionGap);
        p.drawText(QRect(textLeft, 0, width() - textLeft, height()).translated(shift), Qt::AlignLeft | Qt::AlignVCenter,
            text());
    }
}

void BmpButton::enterEvent(QEnterEvent* event)
{
    hot_state_ = true;
    update();
    emit MouseEnter();
    QAbstractButton::enterEvent(event);
}

void BmpButton::leaveEvent(QEvent* event)
{
    hot_state_ = false;
    update();
    emit MouseLeave();
    QAbstractButton::leaveEvent(event);
}

void BmpButton::changeEvent(QEvent* event)
{
    // Enabling or disabling changes which picture is shown, and a font change moves the caption,
    // so both repaint.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}

} // namespace ui
