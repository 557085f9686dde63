// The join editor on a real desktop: the program started with files, rows
// with pictures, reordering and playing with the real mouse and keys, a join
// through the real options dialog, and the launcher's Join button.
#include "DesktopBench.h"

#include "app/JoinEditorRunner.h"
#include "app/TFrmCutJoin.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "ui/BmpButton.h"
#include "ui/DesktopSupport.h"
#include "ui/PanelProcess.h"
#include "ui/TFormShadow.h"
#include "ui/join/TFrmFastJoin.h"
#include "ui/join/TFrmFastJoinQuery.h"
#include "ui/media/DesktopPlayerOutputs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace desktop;

namespace {

// A missing fixture fails the current test, but the path is still returned.
QString fixture(const QString& name)
{
    const QString path = QStringLiteral(SNIPWELL_FIXTURES_DIR) + "/" + name;
    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    return path;
}

const QString First = "jed_testsrc_320x240_25fps_3s.mp4";
const QString Second = "jed_testsrc2_640x360_30fps_2s.mkv";
const QString Third = "jed_smptebars_176x144_25fps_4s.mp4";

// A picture, not an empty black box: most pixels lit and several colours.
bool ShowsPicture(const QImage& shot, const QRect& box)
{
    // The box is inclusive of its right and bottom edges, so a 68x68 box has 4624 pixels and needs
    // more than 1541 lit ones.
    int lit = 0;
    QSet<QRgb> colours;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            lit += qGray(c) > 40 ? 1 : 0;
            // The 0xe0e0e0 mask keeps the top three bits of each channel, so near shades fall into
            // one colour.
            colours.insert(c & 0xe0e0e0);
        }
    return lit > box.width() * box.height() / 3 && colours.size() >= 4;
}

// Visible windows of other programs whose title holds the text.
QList<quint32> WindowsNamed(const QString& name)
{
    QProcess p;
    // The name is a regular expression matched against window titles; xdotool prints one id per
    // line.
    p.start("xdotool", {"search", "--onlyvisible", "--name", name});
    p.waitForFinished(5000);
    QList<quint32> ids;
    for (const QString& line : QString::fromLatin1(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        ids << line.trimmed().toUInt();
    return ids;
}

QJsonObject Probe(const QString& file)
{
    QProcess p;
    // On failure or bad output the object is empty, so later lookups give 0 or empty strings.
    p.start("ffprobe", {"-v", "error", "-show_format", "-show_streams", "-of", "json", file});
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

QJsonObject StreamOf(const QJsonObject& probe, const QString& type)
{
    // Returns the first stream of that codec type, or an empty object.
    for (const QJsonValue& s : probe["streams"].toArray())
        if (s["codec_type"].toString() == type)
            return s.toObject();
    return {};
}

join::TFrmFastJoin* ShownEditor()
{
    // Only a visible window with that object name counts; a closed editor is not found.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FrmFastJoin" && w->isVisible())
            return qobject_cast<join::TFrmFastJoin*>(w);
    return nullptr;
}

QPoint CentreOf(const QWidget* w)
{
    return w->mapToGlobal(w->rect().center());
}

class JoinEditorDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nothing is tested until a compositing manager runs, waiting the default 10 s.
        ASSERT_TRUE(WaitFor([] { return ui::CompositingManagerRunning(); }));
        // The copied language packs and the temporary app folder give each test a program folder
        // of its own.
        const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
        QDir().mkpath(dir.filePath("Languages"));
        for (const QString& name : QDir(packs).entryList(QDir::Files))
            QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name));
        core::SetAppFolder(dir.path());
        media::InstallDesktopPlayerOutputs();
        QDir().mkpath(dir.filePath("out"));
    }
    void TearDown() override { core::SetAppFolder({}); }

    QStringList order(const join::TFrmFastJoin& w) const
    {
        QStringList names;
        // Items() is reached through a const_cast, so a const editor can be read.
        for (const join::TMyJoinItem& item : const_cast<join::TFrmFastJoin&>(w).Items().Items())
            names << QFileInfo(item.FileName).fileName();
        return names;
    }

    QTemporaryDir dir;
    platform::FakeMessageBoxes boxes;
    platform::FakeFileDialogs dialogs;
    platform::FakeShell shell;
};

} // namespace

// "snipwell --join A B C" and "snipwell A B": the joiner opens with the
// files as rows with their pictures, and closing it ends the program.
TEST_F(JoinEditorDesktop, ProgramStartsStraightIntoTheJoiner)
{
    const QString program = QCoreApplication::applicationDirPath() + "/snipwell";
    const QList<QStringList> runs = {
        {"--join", fixture(First), fixture(Second), fixture(Third)},
        {fixture(Second), fixture(First)},
    };
    for (const QStringList& args : runs) {
        // The "--join" run opens three files; the plain run opens two.
        const int rows = args.first() == "--join" ? 3 : 2;
        QProcess snipwell;
        snipwell.start(program, args);
        ASSERT_TRUE(snipwell.waitForStarted(10000));
        quint32 id = 0;
        // Waits up to 20 s for a visible 889x521 window of that title, taking the last id xdotool
        // lists.
        ASSERT_TRUE(WaitFor([&] {
            // The title in either shipped language (Options.ini beside the program picks it).
            const QList<quint32> ids = WindowsNamed("^(Snipwell Joiner|Kliptor - )");
            id = ids.isEmpty() ? 0 : ids.last();
            return id != 0 && Info(id).viewable && Info(id).geometry.size() == QSize(889, 521);
        }, 20000)) << args.join(' ').toStdString();
        const QPoint origin = Info(id).geometry.topLeft();
        // Row i's thumbnail: list box at (10, 76) inside its 1-pixel frame,
        // the row at (6, 6 + 86 i), the thumbnail at (6, 6) in the row.
        auto thumbnail = [&](int i) { return QRect(origin + QPoint(10 + 1 + 6 + 6, 76 + 1 + 6 + 86 * i + 6), QSize(68, 68)); };
        bool pictures = WaitFor([&] {
            const QImage shot = Screenshot();
            for (int i = 0; i < rows; ++i)
                if (!ShowsPicture(shot, thumbnail(i)))
                    return false;
            return true;
        }, 20000);
        EXPECT_TRUE(pictures) << args.join(' ').toStdString();
        if (!pictures)
            Screenshot().save(dir.filePath("program.png"));
        // Nothing in a fourth row.
        EXPECT_FALSE(ShowsPicture(Screenshot(), thumbnail(rows)));

        // The close button is clicked 845 px right of the window's left edge and 11 px down.
        ClickAt(origin + QPoint(889 - 20 - 47 + 23, 11)); // BtnSysClose
        // Closing must end the whole program, normally and with code 0.
        ASSERT_TRUE(WaitFor([&] { return snipwell.state() == QProcess::NotRunning; }, 15000));
        EXPECT_EQ(snipwell.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(snipwell.exitCode(), 0);
    }
}

TEST_F(JoinEditorDesktop, LauncherJoinButtonRunsAFreshEditorAndComesBackInPlace)
{
    const join::TFrmFastJoin::Services services{boxes, dialogs, shell};
    // The launcher's second runner opens the join editor with the fake dialogs, boxes and shell.
    app::TFrmCutJoin launcher(boxes, {}, [&] { app::RunJoinEditor(services); });
    launcher.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&launcher));
    auto shadowViewable = [&] {
        QWidget* s = launcher.Shadow() ? launcher.Shadow()->ShadowWindow() : nullptr;
        return s && Info(quint32(s->winId())).viewable;
    };
    ASSERT_TRUE(WaitFor(shadowViewable));
    // Moved off its starting place, so the check at the end sees a return to (200,150) rather than
    // re-centring.
    launcher.move(200, 150);
    Settle(400);
    const QPoint place = Info(quint32(launcher.winId())).geometry.topLeft();

    bool editorShown = false, launcherHidden = false, shadowHidden = false;
    QTimer poll;
    // The check runs from a timer, so it fires from whichever event loop runs while the editor is
    // shown.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        join::TFrmFastJoin* editor = ShownEditor();
        if (!editor)
            return;
        // Stopped first, so the check runs once even though Settle processes events inside it.
        poll.stop();
        Settle(400);
        // The manager's frame around the editor must be viewable, not just the editor's own
        // window.
        editorShown = Info(FrameOf(editor)).viewable;
        launcherHidden = !launcher.isVisible() && !Info(quint32(launcher.winId())).viewable;
        shadowHidden = !shadowViewable();
        ClickAt(CentreOf(editor->BtnSysClose()));
    });
    poll.start(50);
    ClickAt(CentreOf(launcher.BtnJoin()));
    // The run is over once the check has fired, no editor is shown and the launcher is visible
    // again.
    ASSERT_TRUE(WaitFor([&] { return !poll.isActive() && ShownEditor() == nullptr && launcher.isVisible(); }, 20000));
    EXPECT_TRUE(editorShown);
    EXPECT_TRUE(launcherHidden);
    EXPECT_TRUE(shadowHidden);
    EXPECT_TRUE(WaitFor(shadowViewable));
    Settle(300);
    // The launcher must come back at the same root position it held before Join.
    EXPECT_EQ(Info(quint32(launcher.winId())).geometry.topLeft(), place);
}

TEST_F(JoinEditorDesktop, ReorderPlayAndJoinWithRealInput)
{
    const QString out = dir.filePath("out") + QDir::separator();
    // The output folder carries a trailing separator; the options dialog must suggest exactly this
    // string.
    core::EditorOptions options = core::DefaultEditorOptions(core::EditorKind::Join);
    options.OutputFolder = out;
    ASSERT_TRUE(core::OptionsFile().WriteEditor(core::EditorKind::Join, options));

    join::TFrmFastJoin editor(join::TFrmFastJoin::Services{boxes, dialogs, shell});
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // An empty result is taken to mean all three files opened.
    ASSERT_TRUE(editor.OpenVideoFiles({fixture(First), fixture(Second), fixture(Third)}).isEmpty());
    ASSERT_EQ(editor.Rows().size(), 3);
    Settle(500);
    {
        const QImage shot = Screenshot();
        for (int i = 0; i < 3; ++i) {
            const QLabel* thumb = editor.Rows()[i].Thumbnail;
            EXPECT_TRUE(ShowsPicture(shot, QRect(thumb->mapToGlobal(QPoint(0, 0)), QSize(68, 68)))) << i;
        }
    }

    // The popup: right click on the third row, then Move up.
    ClickAt(CentreOf(editor.Rows()[2].InfoLabel), 3);
    ASSERT_TRUE(WaitFor([&] { return editor.PopupMenuItems->isVisible(); }));
    Settle(200);
    // The action's rectangle is in menu coordinates, so its centre is mapped to global before the
    // click.
    const QRect moveUp = editor.PopupMenuItems->actionGeometry(editor.PM_Moveup);
    ClickAt(editor.PopupMenuItems->mapToGlobal(moveUp.center()));
    // Moving the third row up gives First, Third, Second.
    ASSERT_TRUE(WaitFor([&] { return order(editor) == QStringList({First, Third, Second}); }))
        << order(editor).join(' ').toStdString();
    EXPECT_FALSE(editor.PopupMenuItems->isVisible());
    // Rows are renumbered after the move, so the second row reads "2".
    EXPECT_EQ(editor.Rows()[1].NumberLabel->text(), "2");

    // The keys move the selection (the row just moved).
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &editor; }));
    // Key events go to the active window, hence the wait above; ctrl+Down moves the selected row
    // back below the row that was Third.
    Xdotool({"key", "ctrl+Down"});
    ASSERT_TRUE(WaitFor([&] { return order(editor) == QStringList({First, Second, Third}); }))
        << order(editor).join(' ').toStdString();
    Xdotool({"key", "ctrl+Up"});
    ASSERT_TRUE(WaitFor([&] { return order(editor) == QStringList({First, Third, Second}); }))
        << order(editor).join(' ').toStdString();

    // A double click plays the entry.
    MovePointer(CentreOf(editor.Rows()[2].FileLabel));
    Settle(100);
    // Two clicks of button 1, 60 ms apart, make the double click.
    Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    // After the reorder the third row holds Second, so its path is what the player shows.
    EXPECT_TRUE(WaitFor([&] { return editor.LabelFileName->text() == fixture(Second); }));
    EXPECT_TRUE(WaitFor([&] { return !editor.LabelVideoLenInfo->text().startsWith("00:00:00:000"); }));
    // The pause button shows only while the entry is playing.
    EXPECT_TRUE(editor.BtnPause->isVisible());

    // Join: the real options dialog, confirmed with a click; closing the
    // editor while the job runs is refused.
    bool dialogSeen = false, closeTried = false, runningAtClose = false, closeRefused = false;
    QString suggestedFolder;
    QTimer poll;
    // First pass: find the modal options dialog, keep its suggested path and confirm. Later
    // passes: once the process panel shows, try to close the editor and record whether it stayed
    // open.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialogSeen) {
            auto* dialog = qobject_cast<join::TFrmFastJoinQuery*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            dialogSeen = true;
            Settle(300);
            suggestedFolder = dialog->EditPath->text();
            ClickAt(CentreOf(dialog->BtnOk));
            return;
        }
        if (!closeTried && editor.PanelProcess->isVisible()) {
            closeTried = true;
            // A CancelTag of 0 is read as the job still running; 1 is awaited below as completion.
            runningAtClose = editor.PanelProcess->CancelTag() == 0;
            ClickAt(CentreOf(editor.BtnSysClose()));
            Settle(300);
            closeRefused = editor.isVisible() && editor.PanelProcess->isVisible();
            poll.stop();
        }
    });
    poll.start(20);
    ClickAt(CentreOf(editor.BtnJoin));
    // The click on Join blocks in the dialog, so progress is seen only through the timer's flags.
    ASSERT_TRUE(WaitFor([&] { return closeTried; }, 30000)) << "dialog seen: " << dialogSeen;
    EXPECT_EQ(suggestedFolder, out);
    EXPECT_TRUE(runningAtClose);
    EXPECT_TRUE(closeRefused);
    // The join job may take up to 180 s.
    ASSERT_TRUE(WaitFor([&] { return editor.PanelProcess->CancelTag() == 1; }, 180000));
    EXPECT_EQ(editor.PanelProcess->LabelOutPut()->text(), "Task has been completed");
    // The panel's cancel button dismisses the finished panel.
    ClickAt(CentreOf(editor.PanelProcess->BtnTaskCancel()));
    ASSERT_TRUE(WaitFor([&] { return !editor.PanelProcess->isVisible(); }));
    EXPECT_TRUE(editor.BtnOpen->isEnabled());

    // The first entry's frame size, the summed length, audio as long as video.
    const QString written = out + QFileInfo(First).completeBaseName() + "_join.mp4";
    const QJsonObject probe = Probe(written);
    const QJsonObject video = StreamOf(probe, "video");
    const QJsonObject audio = StreamOf(probe, "audio");
    // The joined file takes the first entry's 320x240 frame size.
    EXPECT_EQ(video["width"].toInt(), 320);
    EXPECT_EQ(video["height"].toInt(), 240);
    std::int64_t sum = 0;
    for (const join::TMyJoinItem& item : editor.Items().Items())
        sum += item.Duration;
    const double length = probe["format"].toObject()["duration"].toString().toDouble();
    // Item durations are divided by 1e6 to compare in seconds: entries of 3, 2 and 4 s sum to 9
    // 000 000, i.e. 9.0 s, within 0.25 s.
    EXPECT_NEAR(length, sum / 1e6, 0.25) << written.toStdString();
    // ffprobe gives durations as strings; audio must end within 0.15 s of video.
    EXPECT_NEAR(audio["duration"].toString().toDouble(), video["duration"].toString().toDouble(), 0.15);

    ClickAt(CentreOf(editor.BtnSysClose()));
    EXPECT_TRUE(WaitFor([&] { return !editor.isVisible(); }));
}
