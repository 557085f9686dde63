/*
 * Builds the parts every skinned window shares and manages its shadow and title. The constructor
 * sets the palette and font, then creates the background label, title label, title band and two
 * system buttons, then the shadow, and paints the frame last. The TFormShadow is made on demand by
 * ensureShadow, deleted when a Close is accepted, and made again on the next show. setVisible
 * hides it before the window and shows it after. paintedRatio_ records the device pixel ratio the
 * frame was painted for, so showing or changing screens repaints only when the ratio differs.
 */
#include "ui/SkinnedWindow.h"

#include "core/LanguagePack.h"
#include "ui/BmpButton.h"
#include "ui/SkinPainter.h"
#include "ui/TFormShadow.h"
#include "ui/TitleBand.h"
#include "ui/core/WindowLanguage.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>

namespace ui {

namespace {

constexpr QSize MinimizeSize(33, 20);
constexpr QSize CloseSize(47, 20);

QFont titleFont(const QString& family)
{
    QFont f(family);
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

} // namespace

SkinnedWindow::SkinnedWindow(const QString& objectName, QSize clientSize, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(objectName);
    setFixedSize(clientSize);
    // Palette and font are set on the window before its children exist, so the children inherit
    // them; the title label then overrides its text colour with white.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, BodyColor());
    pal.setColor(QPalette::WindowText, TextColor());
    pal.setColor(QPalette::ButtonText, TextColor());
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(core::LanguageFont(QString()));

    // Created first, so every later child is stacked above it, and it passes mouse events through.
    imageBk_ = new QLabel(this);
    imageBk_->setObjectName(QStringLiteral("ImageBk"));
    imageBk_->setGeometry(0, 0, clientSize.width(), clientSize.height());
    imageBk_->setAttribute(Qt::WA_TransparentForMouseEvents);

    labelTitle_ = new QLabel(this);
    labelTitle_->setObjectName(QStringLiteral("LabelTitle"));
    labelTitle_->setFont(titleFont(font().family()));
    QPalette white = labelTitle_->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    labelTitle_->setPalette(white);
    labelTitle_->move(32, 9);
    // The title keeps 32 pixels on the left and 120 on the right free for the system buttons: a
    // 400-wide window gives a 248-wide title.
    labelTitle_->resize(clientSize.width() - 32 - 120, 16);
    labelTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Created after the title label, so the band lies above it; the title label ignores the mouse,
    // so presses on the band's area reach the band.
    labelFormTop_ = new TitleBand(this);
    labelFormTop_->setGeometry(0, 0, clientSize.width(), TitleBandHeight);
    connect(labelFormTop_, &TitleBand::MouseDown, this,
        [this](Qt::MouseButton b, QPoint p) { LabelFormTopMouseDown(b, p); });

    btnSysMinSize_ = new BmpButton(this, QStringLiteral("BtnSysMinSize"), QRect(QPoint(), MinimizeSize));
    btnSysMinSize_->SetPictures(QStringLiteral("Minimize"), QStringLiteral("MinimizeHot"));
    btnSysMinSize_->SetTransparentColor(SysButtonTransparentColor());
    btnSysMinSize_->setToolTip(tr("Minimize"));
    connect(btnSysMinSize_, &BmpButton::clicked, this, [this] { BtnSysMinSizeClick(); });

    btnSysClose_ = new BmpButton(this, QStringLiteral("BtnSysClose"), QRect(QPoint(), CloseSize));
    btnSysClose_->SetPictures(QStringLiteral("Close"), QStringLiteral("CloseHot"));
    btnSysClose_->SetTransparentColor(SysButtonTransparentColor());
    btnSysClose_->setToolTip(tr("Close"));
    connect(btnSysClose_, &BmpButton::clicked, this, [this] { BtnSysCloseClick(); });

    // With a client width of 400, close starts at 400 - 20 - 47 = 333 and minimise at 300, both at
    // top 1.
    const int closeLeft = clientSize.width() - 20 - CloseSize.width();
    PlaceSystemButtons(QPoint(closeLeft - MinimizeSize.width(), 1), QPoint(closeLeft, 1));

    // The shadow exists before PaintFrame, so the Invalidate there marks it for a rebuild.
    ensureShadow();
    PaintFrame();
}

SkinnedWindow::~SkinnedWindow()
{
    // The shadow is created with no QObject parent, so the window deletes it here; it is null
    // after a close, and deleting null does nothing.
    delete shadow_;
}

void SkinnedWindow::ensureShadow()
{
    if (shadow_)
        return;
    shadow_ = new TFormShadow();
    shadow_->AttachTo(this);
    shadow_->SetShadowColor(TFormShadow::SkinShadowColor());
}

void SkinnedWindow::FreeShadow()
{
    delete shadow_;
    shadow_ = nullptr;
}

void SkinnedWindow::PaintFrame()
{
    if (!PaintSkin(this, imageBk_, QString::fromLatin1(FaceResource)))
        qWarning("Snipwell: the frame bitmap \"%s\" is missing from the resources", FaceResource);
    // The ratio is recorded even when painting failed, so a missing bitmap is not tried again on
    // every show at the same ratio.
    paintedRatio_ = devicePixelRatioF();
    if (shadow_)
        shadow_->Invalidate();
}

void SkinnedWindow::PlaceSystemButtons(QPoint minimize, QPoint close)
{
    btnSysMinSize_->move(minimize);
    btnSysClose_->move(close);
}

void SkinnedWindow::SetTitle(const QString& title)
{
    labelTitle_->setText(title);
    setWindowTitle(title);
}

QString SkinnedWindow::Title() const
{
    return labelTitle_->text();
}

void SkinnedWindow::SyncTitle()
{
    // An empty label leaves the window title as it is, and an equal title is not set again.
    if (!labelTitle_->text().isEmpty() && windowTitle() != labelTitle_->text())
        setWindowTitle(labelTitle_->text());
}

void SkinnedWindow::ApplyLanguage(const QString& languageName)
{
    core::LoadLanguage(this, languageName);
    // The language pack may change the window font, so the title font is rebuilt from the new
    // family, keeping its 12-pixel bold style.
    labelTitle_->setFont(titleFont(font().family()));
    SyncTitle();
}

void SkinnedWindow::CenterOnScreen()
{
    // A window that has no screen yet falls back to the primary screen; with neither, it is not
    // moved.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void SkinnedWindow::ShowModal()
{
    QPointer<SkinnedWindow> self(this);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The loop ends when the window hides or is destroyed. If show() leaves it invisible, no loop
    // runs and the call returns at once.
    connect(this, &SkinnedWindow::Hidden, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    if (isVisible())
        loop.exec();
}

void SkinnedWindow::MinimizeApplication()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        // Shadow surfaces carry the "snipwellShadow" property set by TFormShadow and are left
        // alone, so only real windows and dialogs minimise.
        if (w->isVisible() && (type == Qt::Window || type == Qt::Dialog) && !w->property("snipwellShadow").toBool())
            w->showMinimized();
    }
}

void SkinnedWindow::LabelFormTopMouseDown(Qt::MouseButton, QPoint) {}

void SkinnedWindow::BtnSysMinSizeClick()
{
    MinimizeApplication();
}

void SkinnedWindow::BtnSysCloseClick()
{
    close();
}

void SkinnedWindow::setVisible(bool visible)
{
    if (!visible) {
        if (shadow_)
            shadow_->SetShadowVisible(false);
        // Hidden is emitted only when the window really went from visible to hidden, so a repeated
        // hide does not quit a modal loop.
        const bool was = isVisible();
        QWidget::setVisible(false);
        if (was)
            emit Hidden();
        return;
    }
    // A shadow freed by a close is made again, the title is synced before the task bar sees the
    // window, and the frame is repainted if the ratio changed while it was hidden.
    ensureShadow();
    SyncTitle();
    if (!qFuzzyCompare(paintedRatio_, devicePixelRatioF()))
        PaintFrame();
    QWidget::setVisible(true);
    // The shadow is shown after the window is visible, because TFormShadow draws only for a
    // visible owner.
    shadow_->SetShadowVisible(true);
}

bool SkinnedWindow::event(QEvent* event)
{
    // The base handler runs first, so isAccepted reflects what closeEvent decided.
    const bool result = QWidget::event(event);
    // The shadow goes with a window that closed; showing it again makes a new one.
    if (event->type() == QEvent::Close && event->isAccepted()) {
        delete shadow_;
        shadow_ = nullptr;
    }
    // A label whose text changes asks its visible parent for a new layout:
    // the window title follows the title label from there, whatever set it.
    if (event->type() == QEvent::LayoutRequest)
        SyncTitle();
    // Moving to a screen with another device pixel ratio repaints the frame; a move between
    // screens with the same ratio does not.
    if (event->type() == QEvent::ScreenChangeInternal && !qFuzzyCompare(paintedRatio_, devicePixelRatioF()))
        PaintFrame();
    return result;
}

} // namespace ui
