/*
 * Tests the skinned frameless window and its drop shadow under a pretended compositor. The
 * TFormShadow tests check several things: the shadow window exists only once its owner is shown,
 * it sits 16 pixels outside the owner on every side, its blurred picture is rebuilt only when the
 * owner's size changes, and it hides whenever the owner is hidden, minimised or maximised. They
 * also check that the window is destroyed when the compositing probe turns false and recreated
 * when it turns true again. The SkinnedWindow tests cover the named child controls and their
 * places, the title following the title label, language packs, the minimise and close buttons,
 * dragging by the title band and ShowModal. The compositing probe is static state, so every test
 * that sets it puts back an empty probe before it ends.
 */
#include "ui/BmpButton.h"
#include "ui/SkinPainter.h"
#include "ui/SkinnedWindow.h"
#include "ui/TFormShadow.h"
#include "ui/TitleBand.h"

#include "core/LanguagePack.h"
#include "ui/core/WindowLanguage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The offscreen platform has no compositor; these tests pretend one runs so
// the shadow's window logic can be followed without a desktop.
class WithCompositor : public ::testing::Test {
protected:
    // The probe is global to TFormShadow, so TearDown clears it with an empty function to keep
    // later tests from inheriting it.
    void SetUp() override { ui::TFormShadow::SetCompositingProbe([] { return true; }); }
    void TearDown() override { ui::TFormShadow::SetCompositingProbe({}); }
};

// Expected shadow geometry: the owner's rectangle grown by 16 on each side, so a 434x232 owner
// gives 466x264, as checked below.
QRect around(const QWidget& w)
{
    return w.geometry().adjusted(-16, -16, 16, 16);
}

TEST_F(WithCompositor, ShadowFollowsItsOwner)
{
    QWidget owner(nullptr, Qt::FramelessWindowHint);
    owner.setGeometry(100, 80, 434, 232);
    // The owner gets the same skin outline as a SkinnedWindow, so the shadow is built from a
    // realistic mask.
    owner.setMask(ui::SkinOutline(QRect(0, 0, 434, 232)));
    ui::TFormShadow shadow;
    shadow.AttachTo(&owner);
    shadow.SetShadowColor(ui::TFormShadow::SkinShadowColor());
    shadow.SetShadowVisible(true);
    EXPECT_EQ(shadow.ShadowWindow(), nullptr) << "nothing to show while the owner is hidden";

    owner.show();
    QWidget* window = shadow.ShadowWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), around(owner));
    EXPECT_EQ(window->size(), QSize(466, 264));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(window->windowType(), Qt::Tool) << "no task bar entry";
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    // The first show builds the picture once; the count is the test's measure of blur work.
    EXPECT_EQ(shadow.Picture().RebuildCount(), 1);

    owner.move(300, 200); // moves never rebuild
    EXPECT_EQ(window->geometry(), around(owner));
    EXPECT_EQ(shadow.Picture().RebuildCount(), 1);
    // A size change alters the outline, so the picture must be rebuilt and the count reaches 2.
    owner.resize(500, 300);
    EXPECT_EQ(window->geometry(), around(owner));
    EXPECT_EQ(shadow.Picture().RebuildCount(), 2);

    owner.hide();
    EXPECT_FALSE(window->isVisible());
    owner.show();
    EXPECT_TRUE(window->isVisible());
    // Minimised and maximised owners both hide the shadow, and showNormal brings it back.
    owner.showMinimized();
    EXPECT_FALSE(window->isVisible());
    owner.showNormal();
    EXPECT_TRUE(window->isVisible());
    owner.showMaximized();
    EXPECT_FALSE(window->isVisible());
    owner.showNormal();
    EXPECT_TRUE(window->isVisible());
    shadow.SetShadowVisible(false);
    EXPECT_FALSE(window->isVisible());
    shadow.SetShadowVisible(true);
    EXPECT_TRUE(window->isVisible());

    // Takes the count as it stands, so the check below depends only on the recolouring.
    const int rebuilds = shadow.Picture().RebuildCount();
    shadow.SetShadowColor(QColor(10, 20, 30));
    EXPECT_EQ(shadow.Picture().RebuildCount(), rebuilds) << "recolouring needs no blur";

    // Detaching hides the window without deleting it here, which is why the pointer is still read
    // afterwards.
    shadow.AttachTo(nullptr);
    EXPECT_FALSE(window->isVisible());
    owner.move(10, 10);
    EXPECT_NE(window->geometry(), around(owner)) << "a detached shadow no longer follows";
}

TEST(TFormShadowWithoutCompositor, CompositorGoingAwayTakesTheWindowWithIt)
{
    bool compositing = true;
    // The probe reads the local flag by reference, so flipping the flag mid-test simulates the
    // compositor stopping and starting.
    ui::TFormShadow::SetCompositingProbe([&] { return compositing; });
    QWidget owner(nullptr, Qt::FramelessWindowHint);
    owner.setGeometry(100, 80, 200, 100);
    ui::TFormShadow shadow;
    shadow.AttachTo(&owner);
    shadow.SetShadowVisible(true);
    owner.show();
    // A QPointer turns null when the widget is deleted, which lets the test see the window being
    // destroyed.
    QPointer<QWidget> window = shadow.ShadowWindow();
    ASSERT_FALSE(window.isNull());
    compositing = false;
    // The next move after compositing stops is what drops the window.
    owner.move(120, 90);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(shadow.ShadowWindow(), nullptr);
    compositing = true;
    // Once compositing is back, a move is enough to create a fresh window, already placed around
    // the owner.
    owner.move(130, 90);
    ASSERT_NE(shadow.ShadowWindow(), nullptr);
    EXPECT_TRUE(shadow.ShadowWindow()->isVisible());
    EXPECT_EQ(shadow.ShadowWindow()->geometry(), around(owner));
    // Clearing the probe here matters: it captures a local by reference that goes away when the
    // test returns.
    ui::TFormShadow::SetCompositingProbe({});
}

TEST(TFormShadowWithoutCompositor, NoWindowIsEverCreated)
{
    // With no compositor at all, neither showing nor moving the owner may create a window.
    ui::TFormShadow::SetCompositingProbe([] { return false; });
    QWidget owner(nullptr, Qt::FramelessWindowHint);
    owner.setGeometry(100, 80, 200, 100);
    ui::TFormShadow shadow;
    shadow.AttachTo(&owner);
    shadow.SetShadowVisible(true);
    owner.show();
    owner.move(150, 90);
    EXPECT_EQ(shadow.ShadowWindow(), nullptr);
    ui::TFormShadow::SetCompositingProbe({});
}

// Reuses the pretended compositor, so every SkinnedWindow has a shadow window once shown.
class SkinnedWindowTest : public WithCompositor {};

TEST_F(SkinnedWindowTest, SharedControlsWithTheirNamesAndPlaces)
{
    ui::SkinnedWindow w(QStringLiteral("FrmCutJoin"), QSize(434, 232));
    EXPECT_EQ(w.objectName(), "FrmCutJoin");
    EXPECT_EQ(w.size(), QSize(434, 232));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Looks children up by object name, since those names are what language packs address.
    auto child = [&](const char* name) { return w.findChild<QWidget*>(QLatin1String(name)); };
    ASSERT_NE(child("ImageBk"), nullptr);
    EXPECT_EQ(child("ImageBk")->geometry(), QRect(0, 0, 434, 232));
    ASSERT_NE(child("LabelFormTop"), nullptr);
    EXPECT_EQ(child("LabelFormTop")->geometry(), QRect(0, 0, 434, 31));
    ASSERT_NE(child("LabelTitle"), nullptr);
    EXPECT_EQ(child("LabelTitle")->pos(), QPoint(32, 9));
    EXPECT_TRUE(w.LabelTitle()->font().bold());
    EXPECT_EQ(w.LabelTitle()->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Default places are the launcher's.
    EXPECT_EQ(child("BtnSysMinSize")->geometry(), QRect(334, 1, 33, 20));
    EXPECT_EQ(child("BtnSysClose")->geometry(), QRect(367, 1, 47, 20));
    // The two points are the top-left corners of the minimise and close buttons; the sizes stay
    // 33x20 and 47x20.
    w.PlaceSystemButtons(QPoint(789, 1), QPoint(822, 1));
    EXPECT_EQ(child("BtnSysClose")->geometry(), QRect(822, 1, 47, 20));
    EXPECT_EQ(w.BtnSysMinSize()->toolTip(), "Minimize");
    EXPECT_EQ(w.BtnSysClose()->toolTip(), "Close");
    EXPECT_FALSE(w.BtnSysClose()->HotPicture().isNull());

    // The frame: the outline and the painted face.
    EXPECT_EQ(w.mask(), ui::SkinOutline(QRect(0, 0, 434, 232)));
    // QImage equality also compares formats, so the pixmap is converted before its pixels are
    // compared with the painted skin.
    const QImage bk = w.ImageBk()->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(bk, ui::PaintSkin(ui::LoadSkinBitmap("Face"), QSize(434, 232)));
}

TEST_F(SkinnedWindowTest, WindowTitleIsTheTitleLabel)
{
    ui::SkinnedWindow w(QStringLiteral("FrmFastCut"), QSize(889, 521));
    // SetTitle sets the window title as well as the label.
    w.SetTitle(QStringLiteral("Snipwell Cutter"));
    EXPECT_EQ(w.windowTitle(), "Snipwell Cutter");

    // A pack that sets the label (and the window's own caption) directly.
    QTemporaryDir dir;
    const QString pack = dir.filePath("Test.isl");
    QFile f(pack);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The section is the window's object name, and keys are either a window property or
    // child.property. Both Caption and LabelTitle.Caption are given, to see which one ends up as
    // the title.
    f.write("[FrmFastCut]\nCaption=Other\nLabelTitle.Caption=Kliptor - \xe5\x89\xaa\xe5\x88\x87\nBtnSysClose.Hint=Schliessen\n");
    f.close();
    core::ApplyLanguagePack(&w, pack);
    EXPECT_EQ(w.BtnSysClose()->toolTip(), "Schliessen");
    w.show();
    // After show, the title comes from the label's translated text, not from the pack's window
    // Caption.
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Kliptor - 剪切"));
    w.LabelTitle()->setText(QStringLiteral("Changed later"));
    // Delivers posted events so a queued title update arrives before the check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(w.windowTitle(), "Changed later") << "the title follows the label while shown";
}

TEST_F(SkinnedWindowTest, ApplyLanguageSetsFontsAndKeepsTheTitleBold)
{
    ui::SkinnedWindow w(QStringLiteral("FrmCutJoin"), QSize(434, 232));
    w.SetTitle(QStringLiteral("Snipwell"));
    // Applying a language changes the font family of both the window and the title label, but the
    // label must stay bold.
    w.ApplyLanguage(QStringLiteral("Chinese"));
    EXPECT_EQ(w.font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(w.LabelTitle()->font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_TRUE(w.LabelTitle()->font().bold());
    EXPECT_EQ(w.windowTitle(), w.LabelTitle()->text());
}

TEST_F(SkinnedWindowTest, ShadowProtocolCloseAndMinimise)
{
    // A second window shows that the minimise button acts on every window, not only its own.
    ui::SkinnedWindow a(QStringLiteral("FrmCutJoin"), QSize(434, 232));
    ui::SkinnedWindow b(QStringLiteral("FrmFastCut"), QSize(300, 200));
    a.move(50, 50);
    b.move(400, 300);
    a.show();
    b.show();
    ASSERT_NE(a.Shadow(), nullptr);
    QWidget* shadowA = a.Shadow()->ShadowWindow();
    ASSERT_NE(shadowA, nullptr);
    EXPECT_TRUE(shadowA->isVisible());
    EXPECT_EQ(shadowA->geometry(), around(a));

    a.hide();
    EXPECT_FALSE(shadowA->isVisible());
    a.show();
    EXPECT_TRUE(shadowA->isVisible());

    // The click point (10, 10) falls inside the 33x20 button.
    QTest::mouseClick(a.BtnSysMinSize(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(a.isMinimized());
    EXPECT_TRUE(b.isMinimized()) << "every window of the application";
    EXPECT_FALSE(shadowA->isVisible());
    EXPECT_FALSE(b.Shadow()->ShadowWindow()->isVisible());
    a.showNormal();
    EXPECT_TRUE(shadowA->isVisible());

    // Held as a QPointer so the shadow's deletion on close can be observed.
    QPointer<QWidget> gone = shadowA;
    QTest::mouseClick(a.BtnSysClose(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(a.isVisible());
    EXPECT_EQ(a.Shadow(), nullptr) << "the shadow is freed when the window closes";
    EXPECT_TRUE(gone.isNull());
}

TEST_F(SkinnedWindowTest, TitleBandDragsTheWindowWhereThePlatformWillNot)
{
    ui::SkinnedWindow w(QStringLiteral("FrmCutJoin"), QSize(434, 232));
    w.move(100, 100);
    w.show();
    const QPoint start = w.pos();
    QWidget* band = w.LabelFormTop();
    // Builds synthetic mouse events. The button that changed is LeftButton for press and release
    // and NoButton for a move, while buttons carries the held state.
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        const QPoint global = band->mapToGlobal(local);
        QMouseEvent e(type, QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
            buttons, {});
        QApplication::sendEvent(band, &e);
    };
    // Pressing at (200, 10) and moving to (250, 40) is a drag of (50, 30), so the window should
    // end at start plus (50, 30) with its shadow following.
    send(QEvent::MouseButtonPress, QPoint(200, 10), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(250, 40), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(250, 40), Qt::NoButton);
    EXPECT_EQ(w.pos(), start + QPoint(50, 30));
    EXPECT_EQ(w.Shadow()->ShadowWindow()->geometry(), around(w));
}

TEST_F(SkinnedWindowTest, ShowModalReturnsWhenTheWindowCloses)
{
    ui::SkinnedWindow w(QStringLiteral("FrmFastJoin"), QSize(300, 200));
    // The timer fires inside ShowModal's own event loop after 50 ms; it checks the window is the
    // active modal widget and then closes it, which is what lets ShowModal return.
    QTimer::singleShot(50, &w, [&] {
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), &w);
        w.BtnSysClose()->click();
    });
    w.ShowModal();
    EXPECT_FALSE(w.isVisible());
}

} // namespace
