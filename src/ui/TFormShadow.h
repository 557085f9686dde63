// The drop shadow of a skinned window: a top-level window of its own,
// translucent, input-transparent (clicks reach what is below), never
// activated and not in the task bar, reaching 16 pixels beyond its owner on
// every side and stacked directly below it. It follows the owner through an
// event filter: hidden first when the owner hides, minimises or maximises,
// shown again behind it; the picture is rebuilt only when the owner's size
// changes or the shadow first shows, never when the owner only moves.
//
// Translucent pixels show solid black without a compositing manager, so the
// shadow's window exists only where one runs (see CompositingManagerRunning);
// elsewhere the shadow keeps its picture and state but shows nothing.
//
// Protocol of a skinned window: create one, AttachTo the window and set the
// colour; ShadowVisible follows the window's own visibility; delete it when
// the window closes (SkinnedWindow does all of this).
#pragma once

#include "ui/ShadowPicture.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace ui {

class TFormShadow : public QObject {
    Q_OBJECT
public:
    // RGB(74, 121, 161), the colour every skinned window gives its shadow.
    static QColor SkinShadowColor() { return QColor(74, 121, 161); }

    explicit TFormShadow(QObject* parent = nullptr);
    ~TFormShadow() override;

    // Attaches to a top-level window (nullptr detaches). Marks the picture
    // dirty and brings the shadow up to date with the owner at once.
    void AttachTo(QWidget* form);
    QWidget* Owner() const { return owner_; }

    // The shadow may show while the owner is shown in its normal state.
    void SetShadowVisible(bool visible);
    bool ShadowVisible() const { return shown_; }
    // Recolours the picture from the alpha it holds, without a new blur.
    void SetShadowColor(const QColor& colour);
    QColor ShadowColor() const { return colour_; }

    const ShadowPicture& Picture() const { return picture_; }
    // The shadow's window; null until first needed and wherever no
    // compositing manager runs.
    QWidget* ShadowWindow() const { return window_; }
    // Marks the picture for a rebuild at the next update, for an owner whose
    // outline changed at the same size.
    void Invalidate();

    // Replaces the compositing check (tests); an empty function restores it.
    static void SetCompositingProbe(std::function<bool()> probe);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ownerChanged();
    void hideShadow();
    bool ownerNormal() const;

    QPointer<QWidget> owner_;
    QPointer<QWindow> ownerWindow_;
    bool shown_ = false;
    QColor colour_ = QColor(0, 0, 0);
    ShadowPicture picture_;
    QPointer<QWidget> window_;
};

} // namespace ui
