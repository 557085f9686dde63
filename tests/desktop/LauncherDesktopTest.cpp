// The launcher on a real desktop: its place, shape and shadow, the hint line
// under a real pointer, and a mode run hiding it and bringing it back.
#include "DesktopBench.h"

#include "app/TFrmCutJoin.h"
#include "core/TimeText.h"
#include "doubles/FakeMessageBoxes.h"
#include "ui/BmpButton.h"
#include "ui/DesktopSupport.h"
#include "ui/TFormShadow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace desktop;

namespace {

class LauncherDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WaitFor([] { return ui::CompositingManagerRunning(); }));
        // Its own program folder, so Options.ini is a scratch file.
        const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
        QDir().mkpath(dir.filePath("Languages"));
        for (const QString& name : QDir(packs).entryList(QDir::Files))
            QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name));
        core::SetAppFolder(dir.path());
    }
    void TearDown() override { core::SetAppFolder({}); }

    std::unique_ptr<app::TFrmCutJoin> showLauncher(app::TFrmCutJoin::EditorRunner cut = {})
    {
        auto w = std::make_unique<app::TFrmCutJoin>(boxes, std::move(cut), app::TFrmCutJoin::EditorRunner{});
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_TRUE(WaitFor([&] { return shadowViewable(*w); }));
        Settle(400);
        return w;
    }
    static bool shadowViewable(const app::TFrmCutJoin& w)
    {
        QWidget* s = w.Shadow() ? w.Shadow()->ShadowWindow() : nullptr;
        return s && Info(quint32(s->winId())).viewable;
    }

    QTemporaryDir dir;
    platform::FakeMessageBoxes boxes;
};

} // namespace

TEST_F(LauncherDesktop, CentredWithRoundedCornersAndAShadow)
{
    auto w = showLauncher();
    const QRect g = Info(quint32(w->winId())).geometry;
    EXPECT_EQ(g.size(), QSize(434, 232));
    const QRect screen = w->screen()->geometry();
    EXPECT_LE(std::abs(g.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(g.center().y() - screen.center().y()), 1);

    const QImage shot = Screenshot();
    const QRgb desktop = shot.pixel(5, 5);
    // The very corner lies outside the rounded outline: what shows there is
    // the desktop darkened a little by the shadow, never the frame's blue.
    const QRgb corner = shot.pixel(g.topLeft());
    EXPECT_GT(qBlue(corner), 100);
    EXPECT_LE(qGray(corner), qGray(desktop));
    EXPECT_NEAR(qRed(corner), qGreen(corner), 40) << "corner looks like the frame, not the desktop";
    // The shadow darkens the desktop just outside every side, less further out.
    for (QPoint out : {QPoint(g.center().x(), g.bottom() + 3), QPoint(g.right() + 3, g.center().y()),
                       QPoint(g.left() - 3, g.center().y()), QPoint(g.center().x(), g.top() - 3)}) {
        EXPECT_LT(qGray(shot.pixel(out)), qGray(desktop)) << out.x() << "," << out.y();
    }
    EXPECT_EQ(shot.pixel(g.center().x(), g.bottom() + 30), desktop);
}

TEST_F(LauncherDesktop, HintLineFollowsTheRealPointer)
{
    auto w = showLauncher();
    const QPoint cut = w->BtnCut()->mapToGlobal(w->BtnCut()->rect().center());
    const QPoint join = w->BtnJoin()->mapToGlobal(w->BtnJoin()->rect().center());
    MovePointer(cut, 4);
    ASSERT_TRUE(WaitFor([&] { return w->LabelWizard()->text() == "Cut certain parts of video"; }));
    MovePointer(join, 4);
    EXPECT_TRUE(WaitFor([&] { return w->LabelWizard()->text() == "Join multiple video files"; }));
    MovePointer(w->mapToGlobal(QPoint(20, 200)), 4);
    EXPECT_TRUE(WaitFor([&] { return w->LabelWizard()->text() == "Please select the mode you want to use"; }));
}

TEST_F(LauncherDesktop, ModeHidesLauncherAndShadowAndReturnsInPlace)
{
    bool hiddenDuringRun = false, shadowHidden = false;
    app::TFrmCutJoin* launcher = nullptr;
    auto w = showLauncher([&] {
        // Stands in for an editor: shown modally until it is closed by a click.
        ui::SkinnedWindow editor(QStringLiteral("FrmFastCut"), QSize(300, 200));
        editor.move(100, 100);
        QTimer::singleShot(0, &editor, [&] {
            WaitFor([&] { return editor.isVisible(); });
            Settle(300);
            hiddenDuringRun = !launcher->isVisible()
                && !Info(quint32(launcher->winId())).viewable;
            shadowHidden = !shadowViewable(*launcher);
            ClickAt(editor.BtnSysClose()->mapToGlobal(editor.BtnSysClose()->rect().center()));
        });
        editor.ShowModal();
    });
    launcher = w.get();
    w->move(200, 150);
    Settle(300);
    const QPoint place = Info(quint32(w->winId())).geometry.topLeft();
    ClickAt(w->BtnCut()->mapToGlobal(w->BtnCut()->rect().center()));
    ASSERT_TRUE(WaitFor([&] { return w->isVisible() && shadowViewable(*w); }));
    EXPECT_TRUE(hiddenDuringRun);
    EXPECT_TRUE(shadowHidden);
    Settle(300);
    EXPECT_EQ(Info(quint32(w->winId())).geometry.topLeft(), place);
}
