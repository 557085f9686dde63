// A skinned window on a real desktop: its shape, its shadow window (place,
// stacking, input transparency, no focus), dragging by the title band,
// minimising, and no shadow without a compositor.
#include "DesktopBench.h"

#include "ui/BmpButton.h"
#include "ui/DesktopSupport.h"
#include "ui/SkinnedWindow.h"
#include "ui/TFormShadow.h"
#include "ui/TitleBand.h"

#include <QFontInfo>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace desktop;

namespace {

// A plain window that counts the presses it gets.
class Backdrop : public QWidget {
public:
    Backdrop()
    {
        setWindowTitle(QStringLiteral("Backdrop"));
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        setAutoFillBackground(true);
    }
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent* e) override { presses.append(e->position().toPoint()); }
};

class SkinDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WaitFor([] { return ui::CompositingManagerRunning(); }))
            << "the bench's compositor should own _NET_WM_CM_S0";
    }

    // Shows a launcher-sized skinned window at a place and waits until the
    // window, its shadow and the compositor have caught up.
    std::unique_ptr<ui::SkinnedWindow> showSkinned(QPoint at, QSize size = QSize(434, 232))
    {
        auto w = std::make_unique<ui::SkinnedWindow>(QStringLiteral("FrmCutJoin"), size);
        w->SetTitle(QStringLiteral("Snipwell Cutter Joiner 3.0.2.0"));
        w->move(at);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get(), 15000));
        EXPECT_TRUE(WaitFor([&] { return shadowInfo(*w).viewable; }));
        Settle(400);
        return w;
    }

    static XWindow shadowInfo(const ui::SkinnedWindow& w)
    {
        QWidget* s = w.Shadow() ? w.Shadow()->ShadowWindow() : nullptr;
        return s ? Info(quint32(s->winId())) : XWindow{};
    }
};

TEST_F(SkinDesktop, CornersShowTheDesktopAndTheShadowSurroundsTheWindow)
{
    auto w = showSkinned(QPoint(300, 200));
    const QPoint o = Info(quint32(w->winId())).geometry.topLeft();
    ASSERT_EQ(o, QPoint(300, 200));
    const QImage shot = Screenshot();
    const QRgb desktop = shot.pixel(20, 20);
    const QImage& shadow = w->Shadow()->Picture().Image();

    // What the compositor must show where only the shadow covers the desktop.
    auto blended = [&](QPoint windowPoint) {
        QImage raw = shadow;
        raw.reinterpretAsFormat(QImage::Format_ARGB32);
        const QRgb s = raw.pixel(windowPoint + QPoint(16, 16));
        const int a = qAlpha(s);
        auto ch = [&](int sc, int dc) { return sc + dc * (255 - a) / 255; };
        return qRgb(ch(qRed(s), qRed(desktop)), ch(qGreen(s), qGreen(desktop)), ch(qBlue(s), qBlue(desktop)));
    };
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3
            && std::abs(qBlue(a) - qBlue(b)) <= 3;
    };
    // Corners and the magenta ring are cut away: desktop under the shadow.
    for (QPoint p : { QPoint(0, 0), QPoint(1, 1), QPoint(433, 0), QPoint(0, 231), QPoint(433, 231), QPoint(0, 100) }) {
        const QRgb got = shot.pixel(o + p);
        EXPECT_TRUE(near(got, blended(p))) << p.x() << "," << p.y() << " shows " << std::hex << got << " want "
                                           << blended(p);
        EXPECT_NE(got, qRgb(255, 0, 255));
    }
    // The shadow shows beside the window, fading out to the desktop.
    EXPECT_TRUE(near(shot.pixel(o + QPoint(-3, 116)), blended(QPoint(-3, 116))));
    EXPECT_NE(shot.pixel(o + QPoint(-3, 116)), desktop);
    EXPECT_EQ(shot.pixel(o + QPoint(-30, 116)), desktop);
    // The frame itself.
    EXPECT_EQ(shot.pixel(o + QPoint(200, 2)), qRgb(71, 132, 180));
    EXPECT_EQ(shot.pixel(o + QPoint(200, 32)), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(o + QPoint(200, 150)), qRgb(224, 232, 241));
}

TEST_F(SkinDesktop, ShadowWindowPlaceStackingAndFocus)
{
    Backdrop backdrop;
    backdrop.setGeometry(100, 100, 800, 500);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, 15000));
    auto w = showSkinned(QPoint(300, 200));
    w->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == quint32(w->winId()); }));

    const XWindow shadow = shadowInfo(*w);
    EXPECT_EQ(shadow.geometry, QRect(284, 184, 466, 264));
    EXPECT_TRUE(shadow.overrideRedirect) << "never managed: no focus, no task bar";
    const QList<quint32> order = StackingOrder();
    const qsizetype ownerAt = order.indexOf(FrameOf(w.get()));
    ASSERT_GT(ownerAt, 0);
    EXPECT_EQ(order.at(ownerAt - 1), shadow.id) << "directly below its owner";
    EXPECT_LT(order.indexOf(FrameOf(&backdrop)), ownerAt - 1);

    // A click on the shadow reaches the window below and activates nothing else.
    ClickAt(QPoint(292, 350));
    ASSERT_TRUE(WaitFor([&] { return !backdrop.presses.isEmpty(); }));
    EXPECT_EQ(backdrop.presses.first(), QPoint(192, 250));
    EXPECT_NE(ActiveWindow(), shadow.id);
    // Raising the owner again keeps the shadow right below it.
    w->raise();
    w->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == quint32(w->winId()); }));
    Settle(200);
    const QList<quint32> after = StackingOrder();
    EXPECT_EQ(after.at(after.indexOf(FrameOf(w.get())) - 1), shadow.id);
}

TEST_F(SkinDesktop, DraggingTheTitleBandMovesWindowAndShadowWithoutRebuilding)
{
    auto w = showSkinned(QPoint(300, 200));
    const int rebuilds = w->Shadow()->Picture().RebuildCount();
    ASSERT_GE(rebuilds, 1);

    bool pressed = false;
    QObject::connect(w->LabelFormTop(), &ui::TitleBand::MouseDown, [&] { pressed = true; });
    MovePointer(QPoint(300 + 200, 200 + 15));
    Settle(100);
    Xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    // The window manager takes over from where the pointer is when the
    // application asks it to: the pointer may move only after that.
    ASSERT_TRUE(WaitFor([&] { return pressed; }));
    Settle(200);
    MovePointer(QPoint(300 + 200 + 120, 200 + 15 + 80), 8);
    Settle(200);
    Xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    ASSERT_TRUE(WaitFor([&] { return Info(quint32(w->winId())).geometry.topLeft() == QPoint(420, 280); }, 15000))
        << "window at " << Info(quint32(w->winId())).geometry.x() << "," << Info(quint32(w->winId())).geometry.y();
    EXPECT_TRUE(WaitFor([&] { return shadowInfo(*w).geometry == QRect(404, 264, 466, 264); }, 15000));
    EXPECT_EQ(w->Shadow()->Picture().RebuildCount(), rebuilds) << "a move only repositions the shadow";
}

TEST_F(SkinDesktop, MinimisingHidesTheShadowAndRestoringBringsItBack)
{
    auto w = showSkinned(QPoint(300, 200));
    const QRect button = QRect(w->BtnSysMinSize()->mapToGlobal(QPoint(0, 0)), w->BtnSysMinSize()->size());
    ClickAt(button.center());
    ASSERT_TRUE(WaitFor([&] { return w->isMinimized(); }));
    EXPECT_TRUE(WaitFor([&] { return !shadowInfo(*w).viewable; }));
    EXPECT_FALSE(Info(quint32(w->winId())).viewable);

    Xdotool({ QStringLiteral("windowactivate"), QString::number(w->winId()) });
    ASSERT_TRUE(WaitFor([&] { return !w->isMinimized() && Info(quint32(w->winId())).viewable; }));
    EXPECT_TRUE(WaitFor([&] { return shadowInfo(*w).viewable; }));
    EXPECT_EQ(shadowInfo(*w).geometry, QRect(284, 184, 466, 264));
}

TEST_F(SkinDesktop, WithoutACompositorThereIsNoShadowWindow)
{
    Backdrop backdrop;
    backdrop.setGeometry(100, 100, 800, 500);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop, 15000));
    ASSERT_TRUE(Bench::Get().StopCompositor());
    ASSERT_TRUE(WaitFor([] { return !ui::CompositingManagerRunning(); }));

    ui::SkinnedWindow w(QStringLiteral("FrmCutJoin"), QSize(434, 232));
    w.move(300, 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 15000));
    Settle(300);
    EXPECT_EQ(w.Shadow()->ShadowWindow(), nullptr);
    for (quint32 id : StackingOrder()) {
        const XWindow info = Info(id);
        EXPECT_FALSE(info.viewable && info.overrideRedirect && info.geometry == QRect(284, 184, 466, 264))
            << "a shadow-sized window is on the screen";
    }
    // Nothing black around the window: the backdrop shows right up to it,
    // and in its cut-away corners. Windows that the compositor stopped
    // drawing repaint themselves first, which takes a moment on a busy machine.
    const QPoint probes[] = { QPoint(295, 300), QPoint(290, 190), QPoint(300, 200), QPoint(733, 431), QPoint(740, 300) };
    QImage shot;
    WaitFor([&] {
        shot = Screenshot();
        for (QPoint p : probes)
            if (shot.pixel(p) != qRgb(255, 255, 255))
                return false;
        return true;
    }, 10000);
    for (QPoint p : probes)
        EXPECT_EQ(shot.pixel(p), qRgb(255, 255, 255)) << p.x() << "," << p.y();
    ASSERT_TRUE(Bench::Get().StartCompositor());
}

TEST_F(SkinDesktop, ChineseTitleIsDrawnWithACjkFont)
{
    auto w = showSkinned(QPoint(300, 200));
    w->ApplyLanguage(QStringLiteral("Chinese"));
    w->SetTitle(QString::fromUtf8("Kliptor(Qorvath版) 3.0.2.0"));
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Kliptor(Qorvath版) 3.0.2.0"));
    const QString family = QFontInfo(w->LabelTitle()->font()).family();
    EXPECT_TRUE(family.contains(QLatin1String("CJK")) || family.contains(QLatin1String("WenQuanYi"))) << family.toStdString();
    Settle(300);
    // The white title text is drawn in the band: count white pixels where the
    // CJK character is (after the Latin part).
    const QImage shot = Screenshot();
    const QFontMetrics fm(w->LabelTitle()->font());
    const int x0 = 300 + 32 + fm.horizontalAdvance(QStringLiteral("Kliptor(Qorvath"));
    const int x1 = x0 + fm.horizontalAdvance(QString::fromUtf8("版"));
    int white = 0;
    for (int y = 200 + 9; y < 200 + 9 + 16; ++y)
        for (int x = x0; x < x1; ++x)
            white += qGray(shot.pixel(x, y)) > 200;
    EXPECT_GT(white, 15) << "the CJK character is drawn, not an empty box";
}

} // namespace
