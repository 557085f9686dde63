// Draws the player's pictures into the panel widget it was given: black
// around the picture, the picture scaled to fit with its aspect kept.
//
// This is the one file of the media engine that touches a widget: the
// component's Open takes the panel to draw into, and painting on a QWidget
// needs its class. Everything else in media/ stays free of widget headers;
// the header below only forward-declares QWidget.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

class QWidget;

namespace media {

class PanelRenderer : public QObject {
    Q_OBJECT
public:
    // onResize is told the panel's new size (device pixels) whenever it changes.
    PanelRenderer(QWidget* panel, std::function<void(QSize)> onResize, QObject* parent = nullptr);
    ~PanelRenderer() override;

    QWidget* panel() const;
    QSize panelSize() const;
    // Where a picture of the given (upright) size is drawn in the panel.
    QRect pictureRect(QSize picture) const;
    void setFrame(const QImage& frame);
    // Shows nothing: the panel paints itself again.
    void clear();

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
