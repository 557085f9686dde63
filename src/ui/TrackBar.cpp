/*
 * Paints and drives the track bar. Every change of position goes through setPositionImpl, which
 * clamps to [min_, max_] and repaints. It emits Changed only when the value really moved,
 * notification was asked for and suppression is off. PositionFromX and XFromPosition map between
 * pixels and values over the span between the two offsets; painting and the mouse handlers use
 * them.
 */
#include "ui/TrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace ui {

namespace {
const QColor TrackBorder(40, 119, 162);
const QColor TrackFill(255, 255, 255);
const QColor ThumbFill(245, 249, 252);
const QColor DisabledInk(160, 176, 190);
constexpr int ThumbWidth = 9;
constexpr int ThumbHeight = 16;
constexpr int TrackHeight = 5;
} // namespace

TrackBar::TrackBar(QWidget* parent) : QWidget(parent)
{
    // The bar takes focus by click, not by Tab, so keys reach it only after it has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    // WA_Hover makes Qt repaint on mouse enter and leave, which the hot thumb fill in paintEvent
    // relies on.
    setAttribute(Qt::WA_Hover);
    setProperty("Tag", 0);
}

TrackBar::TrackBar(QWidget* parent, const QString& objectName, const QRect& geometry) : TrackBar(parent)
{
    setObjectName(objectName);
    setGeometry(geometry);
}

void TrackBar::SetRange(int min, int max)
{
    min_ = min;
    // An inverted range collapses to min: SetRange(5, 2) gives 5..5. The selection is clamped
    // silently, while the position goes through setPositionImpl and so may emit Changed.
    max_ = std::max(min, max);
    selStart_ = std::clamp(selStart_, min_, max_);
    selEnd_ = std::clamp(selEnd_, min_, max_);
    setPositionImpl(position_, true);
    update();
}

void TrackBar::SetPosition(int position)
{
    setPositionImpl(position, true);
}

void TrackBar::SetPositionQuietly(int position)
{
    setPositionImpl(position, false);
}

void TrackBar::setPositionImpl(int position, bool notify)
{
    const int p = std::clamp(position, min_, max_);
    // A value that clamps to the current one neither repaints nor emits, so SetPosition(max_ + 3)
    // while already at max_ is silent.
    if (p == position_)
        return;
    position_ = p;
    update();
    if (notify && !suppressed_)
        emit Changed(position_);
}

void TrackBar::SetSelStart(int v)
{
    selStart_ = std::clamp(v, min_, max_);
    update();
}

void TrackBar::SetSelEnd(int v)
{
    selEnd_ = std::clamp(v, min_, max_);
    update();
}

void TrackBar::SetSelectionColor(const QColor& c)
{
    selColour_ = c;
    update();
}

void TrackBar::SetTrackOffset(int px)
{
    offset_ = std::max(0, px);
    update();
}

int TrackBar::PositionFromX(int x) const
{
    const int span = width() - 2 * offset_;
    // Example: width 116, offset 8 and range 0..10 give span 100; x = 13 yields 0.5, rounded to 0,
    // and x = 23 yields 1.5, rounded to 2.
    if (x <= offset_ || span <= 0)
        return min_;
    if (x >= width() - offset_)
        return max_;
    const double v = double(x - offset_) * double(max_ - min_) / double(span);
    return min_ + int(std::nearbyint(v)); // the default rounding mode: halves to even
}

int TrackBar::XFromPosition(int position) const
{
    const int span = std::max(0, width() - 2 * offset_);
    if (max_ == min_)
        return offset_;
    // qint64 keeps the product from overflowing for wide ranges. The division truncates, so with
    // span 100 and range 0..10, position 3 lands at x = 38.
    return offset_ + int(qint64(position - min_) * span / (max_ - min_));
}

void TrackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool enabled = isEnabled();
    const int cy = height() / 2;
    const QRect track(offset_, cy - TrackHeight / 2, std::max(1, width() - 2 * offset_), TrackHeight);
    p.setPen(enabled ? TrackBorder : DisabledInk);
    p.setBrush(TrackFill);
    // With antialiasing off, a 1-pixel pen draws a rect one pixel wider and taller than given,
    // hence the -1 adjustment.
    p.drawRect(track.adjusted(0, 0, -1, -1));
    if (selEnd_ > selStart_) {
        const int x0 = XFromPosition(selStart_), x1 = XFromPosition(selEnd_);
        // Fills inside the border only, from one pixel below the track's top edge to one pixel
        // above its bottom edge.
        p.fillRect(QRect(QPoint(x0, track.top() + 1), QPoint(x1, track.bottom() - 1)), selColour_);
    }
    const int tx = XFromPosition(position_);
    const QRect thumb(tx - ThumbWidth / 2, cy - ThumbHeight / 2, ThumbWidth, ThumbHeight);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(enabled ? TrackBorder : DisabledInk, 1));
    const bool hot = enabled && (underMouse() || dragging_);
    p.setBrush(hot ? AccentColor().lighter(160) : ThumbFill);
    // The half-pixel inset puts the antialiased 1-pixel outline on pixel centres so it stays
    // sharp.
    p.drawRoundedRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

void TrackBar::mousePressEvent(QMouseEvent* event)
{
    // Emitted for every button, even while disabled, and before any position change.
    emit MousePressed(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton && isEnabled()) {
        dragging_ = true;
        SetPosition(PositionFromX(event->position().toPoint().x()));
    }
    event->accept();
}

void TrackBar::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        SetPosition(PositionFromX(event->position().toPoint().x()));
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    // Repaints so the thumb drops its hot fill once the drag ends.
    update();
    emit MouseReleased(event->button(), event->position().toPoint());
}

void TrackBar::keyPressEvent(QKeyEvent* event)
{
    // PageSize 0 falls back to a tenth of the range, at least 1: range 0..100 pages by 10.
    const int page = page_ > 0 ? page_ : std::max(1, (max_ - min_) / 10);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        SetPosition(position_ - 1);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        SetPosition(position_ + 1);
        break;
    // PageUp moves toward the minimum and PageDown toward the maximum. Every key goes through
    // SetPosition, so clamping and notification apply.
    case Qt::Key_PageUp:
        SetPosition(position_ - page);
        break;
    case Qt::Key_PageDown:
        SetPosition(position_ + page);
        break;
    case Qt::Key_Home:
        SetPosition(min_);
        break;
    case Qt::Key_End:
        SetPosition(max_);
        break;
    default:
        // Keys not handled above are passed on to the base class.
        QWidget::keyPressEvent(event);
    }
}

} // namespace ui
