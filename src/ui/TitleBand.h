// LabelFormTop: the transparent strip along the top of a skinned window by
// which the window is dragged. A press of any mouse button hands the move to
// the window manager (QWindow::startSystemMove); where the platform refuses,
// the band moves the window itself until the button is released.
#pragma once

#include <QLabel>
#include <QPoint>

namespace ui {

class TitleBand : public QLabel {
    Q_OBJECT
public:
    explicit TitleBand(QWidget* parent = nullptr);

    // True while a manual drag (the fallback) is under way.
    bool ManualDrag() const { return manual_; }

signals:
    // LabelFormTopMouseDown, before the drag starts.
    void MouseDown(Qt::MouseButton button, QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool manual_ = false;
    QPoint grab_; // the press point relative to the window's top-left
};

} // namespace ui
