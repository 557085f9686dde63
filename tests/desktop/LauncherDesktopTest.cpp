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
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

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

namespace {

// A copy of the program in a folder of its own, so its Options.ini is a
// scratch file beside it.
QString CopyProgram(const QTemporaryDir& dir)
{
    const QString bin = QCoreApplication::applicationDirPath();
    QDir().mkpath(dir.filePath("Languages"));
    for (const QString& name : QDir(bin + "/Languages").entryList(QDir::Files))
        QFile::copy(bin + "/Languages/" + name, dir.filePath("Languages/" + name));
    const QString program = dir.filePath("snipwell");
    QFile::copy(bin + "/snipwell", program);
    QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeOwner);
    return program;
}

quint32 VisibleWindowNamed(const QString& title)
{
    QProcess p;
    p.start("xdotool", {"search", "--onlyvisible", "--name", "^" + QRegularExpression::escape(title) + "$"});
    p.waitForFinished(5000);
    const QStringList ids = QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    return ids.isEmpty() ? 0 : ids.last().trimmed().toUInt();
}

// White pixels of the title band in a box, as a mask.
QImage WhiteMask(const QImage& image, QRect box)
{
    QImage mask(box.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            mask.setPixel(x, y, qGray(image.pixel(box.left() + x, box.top() + y)) > 200 ? 255 : 0);
    return mask;
}

double Overlap(const QImage& a, const QImage& b, QPoint shift)
{
    int both = 0, either = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QPoint q(x + shift.x(), y + shift.y());
            const bool inA = qGray(a.pixel(x, y)) > 0;
            const bool inB = b.rect().contains(q) && qGray(b.pixel(q)) > 0;
            both += inA && inB;
            either += inA || inB;
        }
    return either ? double(both) / either : 0.0;
}

} // namespace

// The real program: the language at start comes from Options.ini (the
// Chinese title drawn with a CJK font, not as boxes), and a real click on
// the close button ends it with the language written.
TEST_F(LauncherDesktop, ProgramTakesItsLanguageFromOptionsAndWritesItOnClose)
{
    struct Case { QString language; QString title; };
    const Case cases[] = {
        {QString(), QStringLiteral("Snipwell Cutter Joiner 3.0.2.0")},
        {QStringLiteral("Chinese"), QString::fromUtf8("Kliptor(Qorvath版) 3.0.2.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QTemporaryDir programDir;
        const QString program = CopyProgram(programDir);
        const QString options = programDir.filePath("Options.ini");
        if (!c.language.isEmpty()) {
            QFile f(options);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[LANGUAGE]\nDefault=" + c.language.toUtf8() + "\n");
        }
        QProcess snipwell;
        snipwell.start(program, {});
        ASSERT_TRUE(snipwell.waitForStarted(10000));
        quint32 id = 0;
        ASSERT_TRUE(WaitFor([&] { return (id = VisibleWindowNamed(c.title)) != 0 && Info(id).viewable; }, 20000))
            << snipwell.readAllStandardError().toStdString();
        const QRect g = Info(id).geometry;
        EXPECT_EQ(g.size(), QSize(434, 232));
        Settle(500);

        if (!c.language.isEmpty()) {
            // Draw the same title with the font the window asks for and
            // compare the shape of the CJK character with the screen's; a
            // missing glyph (a box or nothing) does not match.
            QFont font(QString::fromUtf8("微软雅黑"));
            font.setPixelSize(12);
            font.setBold(true);
            EXPECT_TRUE(QFontInfo(font).family().contains("CJK")) << QFontInfo(font).family().toStdString();
            const QSize label(434 - 32 - 120, 16);
            QImage drawn(label, QImage::Format_RGB32);
            drawn.fill(Qt::black);
            {
                QPainter p(&drawn);
                p.setFont(font);
                p.setPen(Qt::white);
                p.drawText(QRect(QPoint(0, 0), label), Qt::AlignLeft | Qt::AlignVCenter, c.title);
            }
            const QFontMetrics fm(font);
            const int x0 = fm.horizontalAdvance(QStringLiteral("Kliptor(Qorvath"));
            const QRect glyph(x0, 0, fm.horizontalAdvance(QString::fromUtf8("版")), label.height());
            const QImage want = WhiteMask(drawn, glyph);
            const QImage seen = WhiteMask(Screenshot(), QRect(g.topLeft() + QPoint(32 - 3, 9 - 3), label + QSize(6, 6)));
            double best = 0;
            for (int dy = 0; dy <= 6; ++dy)
                for (int dx = 0; dx <= 6; ++dx)
                    best = std::max(best, Overlap(want, seen, glyph.topLeft() + QPoint(dx, dy)));
            EXPECT_GT(best, 0.75) << "the CJK character on screen does not match the font's glyph";
        }

        ClickAt(g.topLeft() + QPoint(434 - 20 - 47 + 23, 11)); // BtnSysClose
        ASSERT_TRUE(WaitFor([&] { return snipwell.state() == QProcess::NotRunning; }, 15000));
        EXPECT_EQ(snipwell.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(snipwell.exitCode(), 0);
        QFile f(options);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "closing wrote no Options.ini";
        const QString written = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(written.contains("[LANGUAGE]")) << written.toStdString();
        EXPECT_TRUE(written.contains("Default=" + (c.language.isEmpty() ? QStringLiteral("English") : c.language)))
            << written.toStdString();
    }
}
