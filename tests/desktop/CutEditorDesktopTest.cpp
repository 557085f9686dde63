// The cut editor on a real desktop: the program started into it from the
// command line, clips tagged with real keys and a real marker drag, cuts
// through the real options dialog checked with ffprobe, a cancelled cut, the
// refused close, and the launcher's Cut button.
#include "DesktopBench.h"

#include "app/CutEditorRunner.h"
#include "app/TFrmCutJoin.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "ui/BmpButton.h"
#include "ui/PanelProcess.h"
#include "ui/TFormShadow.h"
#include "ui/TrackBar.h"
#include "ui/cut/TFrmFastCut.h"
#include "ui/cut/TFrmFastCutQuery.h"
#include "ui/platform/QtFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace desktop;

namespace {

constexpr double Frame = 0.04; // the fixtures' 25 frames per second

QString fixtureFile(const QString& name) { return QStringLiteral(SNIPWELL_FIXTURES_DIR) + "/" + name; }

QString output(const QString& program, const QStringList& args, int* code = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int decodedFrames(const QString& file)
{
    return output("ffprobe", { "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                 "stream=nb_read_frames", "-of", "default=nw=1:nk=1", file })
        .trimmed()
        .toInt();
}

// Decodes the whole file; true when it decodes without an error.
bool playable(const QString& file)
{
    QProcess p;
    p.start("ffmpeg", { "-v", "error", "-i", file, "-f", "null", "-" });
    p.waitForFinished(300000);
    const QByteArray errors = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && errors.trimmed().isEmpty()
        && decodedFrames(file) > 0;
}

// Share of pixels of a screen rectangle that are not black.
double litShare(const QImage& shot, const QRect& r)
{
    int lit = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            lit += qRed(p) + qGreen(p) + qBlue(p) > 60;
        }
    return double(lit) / (r.width() * r.height());
}

QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }
// A radio button answers clicks on its indicator and its text only.
QPoint indicatorOf(const QWidget* w) { return w->mapToGlobal(QPoint(7, w->height() / 2)); }

// Watches for the modal options dialog; once it shows, fill() sets it up and
// OK is clicked. The work runs in a timer tick inside the dialog's own loop,
// so nothing below it waits for the dialog.
void answerOptions(std::function<void(cut::TFrmFastCutQuery&)> fill, bool* answered)
{
    auto* poll = new QTimer;
    auto* guard = new QElapsedTimer;
    guard->start();
    QObject::connect(poll, &QTimer::timeout, [poll, guard, fill, answered] {
        auto* dialog = qobject_cast<cut::TFrmFastCutQuery*>(QApplication::activeModalWidget());
        if ((!dialog || !dialog->isVisible()) && guard->elapsed() < 30000)
            return;
        poll->stop();
        poll->deleteLater();
        delete guard;
        if (!dialog)
            return;
        Settle(300);
        fill(*dialog);
        ClickAt(centreOf(dialog->BtnOk));
        *answered = true;
    });
    poll->start(50);
}

class CutEditorDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
        QDir().mkpath(dir.filePath("Languages"));
        for (const QString& name : QDir(packs).entryList(QDir::Files))
            QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name));
        core::SetAppFolder(dir.path());
        QDir().mkpath(out());
        core::EditorOptions options = core::DefaultEditorOptions(core::EditorKind::Cut);
        options.OutputFolder = out() + "/";
        ASSERT_TRUE(core::OptionsFile().WriteEditor(core::EditorKind::Cut, options));
    }
    void TearDown() override
    {
        editor.reset();
        core::SetAppFolder({});
    }

    QString out() const { return dir.filePath("out"); }

    cut::TFrmFastCut& showEditor(const QString& file)
    {
        editor = std::make_unique<cut::TFrmFastCut>(services);
        editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->OpenFile(file);
        EXPECT_TRUE(WaitFor([&] { return editor->List().Count() == 1; }, 20000));
        // Keys go to the active window: give it the focus with a real click on an empty spot.
        ClickAt(editor->PanelCutInfo->mapToGlobal(QPoint(12, 12)));
        EXPECT_TRUE(WaitFor([&] { return editor->isActiveWindow(); }));
        Settle(300);
        return *editor;
    }

    void key(const QString& keys)
    {
        Xdotool({ "key", "--clearmodifiers", keys });
        Settle(250);
    }

    // Drags a marker by a real mouse from its tip to a pixel of the time line.
    void dragMarker(QLabel* marker, int tipOffset, int toPixel)
    {
        const QPoint from = marker->mapToGlobal(QPoint(tipOffset, 8));
        const QPoint to = editor->PanelTrackBar->mapToGlobal(QPoint(toPixel, 0)) + QPoint(0, from.y() - editor->PanelTrackBar->mapToGlobal(QPoint()).y());
        MovePointer(from, 3);
        Settle(100);
        Xdotool({ "mousedown", "1" });
        MovePointer(to, 12);
        Settle(600); // the preview shows the frame there; the tag follows it
        Xdotool({ "mouseup", "1" });
        Settle(300);
    }

    // Waits for the job's finished panel and dismisses it with a real click on Ok.
    bool finishJob(int guardMs = 120000)
    {
        ui::PanelProcess* panel = editor->PanelProcess;
        const bool done = WaitFor([&] { return panel->CancelTag() == 1; }, guardMs);
        if (done) {
            ClickAt(centreOf(panel->BtnTaskCancel()));
            WaitFor([&] { return !panel->isVisible(); });
        }
        return done && !panel->isVisible();
    }

    QStringList outputs() const
    {
        QStringList files;
        for (const QString& name : QDir(out()).entryList(QDir::Files, QDir::Name))
            files << out() + "/" + name;
        return files;
    }

    QTemporaryDir dir;
    platform::FakeMessageBoxes boxes;
    platform::QtFileDialogs dialogs;
    platform::FakeShell shell;
    cut::TFrmFastCut::Services services { boxes, dialogs, shell, nullptr, nullptr, nullptr, true };
    std::unique_ptr<cut::TFrmFastCut> editor;
};

} // namespace

// The program itself, from a folder of its own: "--cut FILE" and "FILE" start
// into the editor with the file open, and closing it ends the program.
TEST_F(CutEditorDesktop, TheProgramStartsIntoTheEditorWithTheFile)
{
    const QString program = dir.filePath("snipwell");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SNIPWELL_PROGRAM), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    QDir().mkpath(dir.filePath("Guide"));
    const QString file = fixtureFile("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
    for (const QStringList& args : { QStringList { "--cut", file }, QStringList { file } }) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess snipwell;
        snipwell.start(program, args);
        ASSERT_TRUE(snipwell.waitForStarted());
        QString id;
        ASSERT_TRUE(WaitFor([&] {
            id = output("xdotool", { "search", "--onlyvisible", "--name", "^Snipwell Cutter$" }).trimmed();
            return !id.isEmpty();
        }, 30000));
        const XWindow window = Info(id.split('\n').first().toUInt());
        EXPECT_EQ(window.geometry.size(), QSize(889, 521));
        const QPoint origin = window.geometry.topLeft();
        // The preview shows a picture, and the first row's thumbnail (84 x 50
        // at top 17 of its 84 x 84) is not black.
        const QRect preview(origin + QPoint(393, 36 + 26), QSize(488, 289));
        const QRect thumbnail(origin + QPoint(8 + 8 + 8, 36 + 40 + 8 + 8 + 17), QSize(84, 50));
        EXPECT_TRUE(WaitFor([&] {
            const QImage shot = Screenshot();
            return litShare(shot, preview) > 0.3 && litShare(shot, thumbnail) > 0.3;
        }, 20000)) << "preview " << litShare(Screenshot(), preview) << ", thumbnail " << litShare(Screenshot(), thumbnail);
        ClickAt(origin + QPoint(822 + 23, 1 + 10)); // BtnSysClose
        EXPECT_TRUE(WaitFor([&] { return snipwell.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(snipwell.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(snipwell.exitCode(), 0);
        if (snipwell.state() != QProcess::NotRunning)
            snipwell.kill();
    }
    // Its settings went to its own folder, not elsewhere.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Options.ini")));
}

TEST_F(CutEditorDesktop, ClipsTaggedWithKeysAndADragAreCutFastAndReencoded)
{
    const QString source = fixtureFile("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
    cut::TFrmFastCut& w = showEditor(source);
    cut::CutSegmentList& list = w.List();

    // Clip 1 with the keys: two keyframes on, five frames on, start; two
    // keyframes on, end. A keyframe every second.
    key("shift+Right");
    key("shift+Right");
    for (int i = 0; i < 5; ++i)
        key("Right");
    ASSERT_TRUE(WaitFor([&] { return w.FFPlayer().Position() == 2'200'000; })) << w.FFPlayer().Position() << " active " << w.isActiveWindow();
    key("i");
    key("shift+Right");
    key("shift+Right");
    ASSERT_TRUE(WaitFor([&] { return w.FFPlayer().Position() == 4'000'000; }));
    key("o");
    ASSERT_EQ(list.Items()[0].StartTime, 2'200'000);
    ASSERT_EQ(list.Items()[0].EndTime, 4'000'000);

    // Clip 2: Insert adds one over the whole file; its markers are dragged.
    key("Insert");
    ASSERT_EQ(list.Count(), 2);
    ASSERT_EQ(list.SelectedIndex(), 1);
    dragMarker(w.ImageStart, 13, list.X0() + (list.X1() - list.X0()) * 62 / 100);
    dragMarker(w.ImageEnd, 3, list.X0() + (list.X1() - list.X0()) * 85 / 100);
    const cut::TMyCutItem clip2 = list.Items()[1];
    EXPECT_NEAR(clip2.StartTime, 6'200'000, 200'000);
    EXPECT_NEAR(clip2.EndTime, 8'500'000, 200'000);
    // The tags are the times of frames the preview showed.
    EXPECT_EQ(clip2.StartTime % 40'000, 0);
    EXPECT_EQ(clip2.EndTime % 40'000, 0);
    EXPECT_EQ(list.StartX(), list.PixelFromValue(clip2.StartTime));

    // Fast cut through the real dialog: Ctrl+Return, OK.
    bool answered = false;
    answerOptions([&](cut::TFrmFastCutQuery& d) {
        EXPECT_EQ(d.EditPath->text(), out() + "/");
        ClickAt(indicatorOf(d.RBtnFastCut));
        Settle(200);
    }, &answered);
    key("ctrl+Return");
    ASSERT_TRUE(WaitFor([&] { return answered; }, 20000));
    ASSERT_TRUE(finishJob());
    QStringList files = outputs();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    // Fast: from the keyframe at or before the start tag to the end tag.
    const double fastLengths[] = { 4.0 - 2.0, clip2.EndTime / 1e6 - std::floor(clip2.StartTime / 1e6) };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[i].toStdString());
        EXPECT_TRUE(files[i].endsWith(QStringLiteral("_clip00%1.mp4").arg(i + 1)));
        const double decoded = decodedFrames(files[i]) * Frame;
        EXPECT_GE(decoded, fastLengths[i] - Frame);
        EXPECT_LE(decoded, fastLengths[i] + 3 * Frame);
    }

    // Re-encoded: the exact clip lengths.
    answered = false;
    answerOptions([&](cut::TFrmFastCutQuery& d) {
        ClickAt(indicatorOf(d.RBtnRecode));
        Settle(200);
        EXPECT_TRUE(d.RBtnRecode->isChecked());
    }, &answered);
    ClickAt(centreOf(w.BtnCut));
    ASSERT_TRUE(WaitFor([&] { return answered; }, 20000));
    ASSERT_TRUE(finishJob());
    files = outputs();
    ASSERT_EQ(files.size(), 4) << files.join(' ').toStdString();
    const double exactLengths[] = { 1.8, (clip2.EndTime - clip2.StartTime) / 1e6 };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(files[2 + i].toStdString());
        EXPECT_NEAR(decodedFrames(files[2 + i]) * Frame, exactLengths[i], Frame + 1e-6);
    }
}

TEST_F(CutEditorDesktop, ACancelledCutLeavesFinishedPlayableFilesAndClosingWaits)
{
    // A source long enough that its re-encoding cannot end before the cancel:
    // 40 s of 720p with sound.
    const QString source = dir.filePath("long.mp4");
    int code = -1;
    output("ffmpeg", { "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=40", "-f", "lavfi",
                         "-i", "sine=frequency=440:sample_rate=44100:duration=40", "-c:v", "libx264", "-preset",
                         "ultrafast", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", source },
        &code);
    ASSERT_EQ(code, 0);
    cut::TFrmFastCut& w = showEditor(source);
    cut::CutSegmentList& list = w.List();
    // A short clip, then one over the rest of the file that cannot end soon.
    list.SetTag(cut::TagKind::End, 2'000'000, true);
    key("Insert");
    ASSERT_EQ(list.Count(), 2);
    list.SetTag(cut::TagKind::Start, 2'000'000, true);

    bool finished = false;
    QObject::connect(&w.Job(), &cut::CutJob::JobFinished, &w, [&] { finished = true; });
    bool answered = false;
    answerOptions([&](cut::TFrmFastCutQuery& d) {
        ClickAt(indicatorOf(d.RBtnRecode));
        Settle(200);
    }, &answered);
    key("ctrl+Return");
    ASSERT_TRUE(WaitFor([&] { return answered; }, 20000));
    ui::PanelProcess* panel = w.PanelProcess;
    ASSERT_TRUE(WaitFor([&] { return panel->LabelNum()->text() == "2 of 2"; }, 240000));
    Settle(1500);

    // Closing is refused while the job runs.
    ClickAt(centreOf(w.BtnSysClose()));
    Settle(500);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(panel->isVisible());

    boxes.Answers = { true };
    ClickAt(centreOf(panel->BtnTaskCancel()));
    ASSERT_TRUE(WaitFor([&] { return !panel->isVisible(); }));
    EXPECT_EQ(boxes.Calls.last().Text, "Are you sure you want to cancel?");
    ASSERT_TRUE(WaitFor([&] { return finished; }, 60000));

    // Two files: the finished clip and the part of the cancelled one that was
    // written; both play to their end.
    const QStringList files = outputs();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    for (const QString& file : files)
        EXPECT_TRUE(playable(file)) << file.toStdString();
    EXPECT_NEAR(decodedFrames(files[0]) * Frame, 2.0, 2 * Frame);

    // Now it closes.
    ClickAt(centreOf(w.BtnSysClose()));
    EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
}

TEST_F(CutEditorDesktop, TheLaunchersCutButtonRunsTheEditorInItsPlace)
{
    // Looks at the editor from inside its modal run, then closes it by a click.
    std::function<void()> whileRunning;
    app::TFrmCutJoin launcher(boxes, [&] {
        QTimer::singleShot(0, whileRunning);
        app::RunCutEditor(services);
    }, {});
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    launcher.move(180, 140);
    Settle(500);
    const QPoint place = Info(quint32(launcher.winId())).geometry.topLeft();
    const auto shadowViewable = [&] {
        QWidget* s = launcher.Shadow() ? launcher.Shadow()->ShadowWindow() : nullptr;
        return s && Info(quint32(s->winId())).viewable;
    };
    ASSERT_TRUE(WaitFor(shadowViewable));

    bool launcherHidden = false, shadowHidden = false, editorShown = false;
    whileRunning = [&] {
        cut::TFrmFastCut* editor = nullptr;
        WaitFor([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "FrmFastCut" && top->isVisible())
                    editor = qobject_cast<cut::TFrmFastCut*>(top);
            return editor != nullptr;
        });
        if (!editor)
            return;
        editorShown = QTest::qWaitForWindowExposed(editor);
        Settle(500);
        editorShown = editorShown && Info(quint32(editor->winId())).viewable;
        launcherHidden = !Info(quint32(launcher.winId())).viewable;
        shadowHidden = !shadowViewable();
        ClickAt(centreOf(editor->BtnSysClose()));
    };
    ClickAt(centreOf(launcher.BtnCut()));
    ASSERT_TRUE(WaitFor([&] { return launcher.isVisible() && shadowViewable(); }, 20000));
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(launcherHidden);
    EXPECT_TRUE(shadowHidden);
    Settle(300);
    EXPECT_EQ(Info(quint32(launcher.winId())).geometry.topLeft(), place);
}
