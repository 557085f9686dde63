/*
 * Drag strip for a skinned window. A press first reports itself through MouseDown, then asks the
 * platform to move the window. If the platform refuses, the press, move and release handlers move
 * the window by hand, keeping the grab offset.
 */
#include "ui/TitleBand.h"

#include <QMouseEvent>
#include <QWindow>

namespace ui {

TitleBand::TitleBand(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("LabelFormTop"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TitleBand::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button(), event->position().toPoint());
    QWidget* w = window();
    QWindow* handle = w ? w->windowHandle() : nullptr;
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    manual_ = w != nullptr;
    if (manual_)
        grab_ = event->globalPosition().toPoint() - w->frameGeometry().topLeft();
    event->accept();
}

void TitleBand::mouseMoveEvent(QMouseEvent* event)
{
    if (manual_ && (event->buttons() != Qt::NoButton))
        window()->move(event->globalPosition().toPoint() - grab_);
}

void TitleBand::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing one of several held buttons keeps the manual drag going; it ends only when no
    // button is left down.
    if (manual_ && event->buttons() == Qt::NoButton)
        manual_ = false;
}

} // namespace ui
