// Draws the player's pictures into the panel widget it was given: black
// around the picture, the picture scaled to fit with its aspect kept.
#pragma once

#include "media/PanelRenderer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace media {

class WidgetPanelRenderer : public QObject, public PanelRenderer {
    Q_OBJECT
public:
    WidgetPanelRenderer(QWidget* panel, std::function<void(QSize)> onResize);
    ~WidgetPanelRenderer() override;

    QWidget* panel() const override;
    QSize panelSize() const override;
    QRect pictureRect(QSize picture) const override;
    void setFrame(const QImage& frame) override;
    void clear() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restorePanel();

    QPointer<QWidget> panel_;
    QImage frame_;
    bool opaqueSet_ = false;     // WA_OpaquePaintEvent set by us while a picture is shown
    bool opaqueBefore_ = false;  // the panel's own setting
    std::function<void(QSize)> onResize_;
};

} // namespace media
