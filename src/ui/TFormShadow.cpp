/*
 * Keeps a separate translucent, input-transparent surface window showing a ShadowPicture behind an
 * owner widget. Event filters on the owner and its QWindow route every show, move, resize, state
 * change and activation into ownerChanged. That method hides the surface when the shadow is off or
 * the owner is hidden, minimised, maximised or full screen. Otherwise it updates the picture and
 * deletes the surface when no compositor runs. It then creates, places and shows the surface and
 * stacks it below the owner. window_ is a guarded pointer, so a deleted surface reads as null.
 */
#include "ui/TFormShadow.h"

#include "ui/DesktopSupport.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace ui {

namespace {

std::function<bool()>& compositingProbe()
{
    // One probe is shared by every shadow in the process. Left empty, compositing() asks
    // CompositingManagerRunning; SetCompositingProbe replaces it.
    static std::function<bool()> probe;
    return probe;
}

bool compositing()
{
    const auto& probe = compositingProbe();
    return probe ? probe() : CompositingManagerRunning();
}

// Shows the picture as it is, alpha included; never paints anything else.
class ShadowSurface : public QWidget {
public:
    explicit ShadowSurface(const ShadowPicture& picture)
        : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
        , picture_(picture)
    {
        setObjectName(QStringLiteral("FormShadow"));
        setProperty("snipwellShadow", true);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Source mode writes the picture's alpha as it is instead of blending over the surface's
        // previous contents, since no system background is drawn.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, picture_.Image());
    }

private:
    // Refers to the owning TFormShadow's picture_, so the surface must not outlive it; the
    // destructor deletes the surface.
    const ShadowPicture& picture_;
};

} // namespace

TFormShadow::TFormShadow(QObject* parent) : QObject(parent) {}

TFormShadow::~TFormShadow()
{
    // Detaching first removes the event filters and hides the surface before it is deleted.
    AttachTo(nullptr);
    delete window_.data();
}

void TFormShadow::SetCompositingProbe(std::function<bool()> probe)
{
    compositingProbe() = std::move(probe);
}

void TFormShadow::AttachTo(QWidget* form)
{
    // Attaching the same form again does nothing. A new owner gets a dirty picture, so its shadow
    // is rebuilt at its own size and shape.
    if (form == owner_)
        return;
    if (owner_) {
        owner_->removeEventFilter(this);
        if (ownerWindow_)
            ownerWindow_->removeEventFilter(this);
    }
    ownerWindow_ = nullptr;
    hideShadow();
    owner_ = form;
    picture_.MarkDirty();
    if (!owner_)
        return;
    owner_->installEventFilter(this);
    ownerChanged();
}

void TFormShadow::SetShadowVisible(bool visible)
{
    // Repeating the current visibility is a no-op; otherwise ownerChanged shows or hides the
    // surface according to the owner's state.
    if (visible == shown_)
        return;
    shown_ = visible;
    if (!shown_)
        hideShadow();
    ownerChanged();
}

void TFormShadow::SetShadowColor(const QColor& colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    // A new colour reuses the stored alpha without a new blur, and the surface repaints.
    picture_.Recolour(colour_);
    if (window_)
        window_->update();
}

void TFormShadow::Invalidate()
{
    picture_.MarkDirty();
    ownerChanged();
}

bool TFormShadow::ownerNormal() const
{
    // A maximised, minimised or full-screen owner counts as not normal, so its shadow is hidden.
    return owner_ && !(owner_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool TFormShadow::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager maps its frame around the owner after the owner's
    // show event; the first exposure is when the frame is there to stack under.
    if (watched == ownerWindow_ && event->type() == QEvent::Expose) {
        ownerChanged();
        return QObject::eventFilter(watched, event);
    }
    if (watched == owner_) {
        // The owner's window handle can differ from the one seen at an earlier show, so the filter
        // follows the current handle.
        if (event->type() == QEvent::Show && owner_->windowHandle() != ownerWindow_) {
            if (ownerWindow_)
                ownerWindow_->removeEventFilter(this);
            ownerWindow_ = owner_->windowHandle();
            if (ownerWindow_)
                ownerWindow_->installEventFilter(this);
        }
        switch (event->type()) {
        case QEvent::Hide:
            hideShadow();
            break;
        case QEvent::WindowStateChange:
            if (!ownerNormal())
                hideShadow();
            ownerChanged();
            break;
        case QEvent::WindowActivate:
            ownerChanged();
            // A window manager may raise the owner's frame just after it
            // gave the focus: stack under it again once that is done.
            QTimer::singleShot(150, this, [this] {
                if (owner_ && window_ && window_->isVisible())
                    StackBelow(window_, owner_);
            });
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            ownerChanged();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TFormShadow::hideShadow()
{
    if (window_ && window_->isVisible())
        window_->hide();
}

void TFormShadow::ownerChanged()
{
    if (!owner_)
        return;
    const bool ownerShown = owner_->isVisible() && ownerNormal();
    if (!shown_ || !ownerShown) {
        hideShadow();
        return;
    }
    // The owner's mask is the outline, so a window masked by SkinOutline casts a shadow with
    // rounded corners; no mask gives the rectangle.
    if (picture_.Update(owner_->size(), owner_->mask(), colour_) && window_)
        window_->update();

    // Asked at every update (one round trip to the X server): a compositor
    // that stopped since must not leave the shadow behind as a black frame.
    if (!compositing()) {
        // Deleting through the guarded pointer leaves window_ null, and the next call with a
        // compositor running creates a new surface.
        delete window_.data();
        return;
    }
    if (!window_)
        window_ = new ShadowSurface(picture_);
    // An owner at (100, 50) measuring 400 x 300 puts the surface at (84, 34) with size 432 x 332.
    const QRect geometry(owner_->geometry().topLeft() - QPoint(ShadowPicture::Spread, ShadowPicture::Spread),
        picture_.Image().size());
    if (window_->geometry() != geometry)
        window_->setGeometry(geometry);
    if (!window_->isVisible())
        window_->show();
    // Restacked on every update, because shows, moves and activation can change the stacking
    // order.
    StackBelow(window_, owner_);
}

} // namespace ui
