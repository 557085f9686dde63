// The cut editor window offscreen: a real, silent preview player on the
// generated fixtures, the platform doubles for boxes, dialogs and shell, and
// the scripted encoder and options dialog for the job.
#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "doubles/CutTestDoubles.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "doubles/FakeSystemInfo.h"
#include "support/TestSupport.h"
#include "ui/BmpButton.h"
#include "ui/PanelProcess.h"
#include "ui/TrackBar.h"
#include "ui/cut/TFrmFastCut.h"
#include "ui/media/DesktopPlayerOutputs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using cut::TFrmFastCut;
using cut::TagKind;

namespace {

// Processes events until done() or the guard expires (a hang guard, not a timing check).
bool waitFor(const std::function<bool()>& done, int guardMs = 20000)
{
    // The 2 ms timer keeps events arriving, so processEvents with WaitForMoreEvents returns at
    // least every 2 ms and done() is polled again even when the player posts nothing. Returns
    // false once guardMs, 20 s by default, has passed without done() turning true.
    QTimer wake;
    wake.start(2);
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs all events for ms milliseconds, each call blocking at most 5 ms; unlike waitFor it has no
// condition and always uses the full time.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    // A release carries no held button, while a press or move holds the left button, so a move
    // reads as a drag; a move reports no triggering button, a press or release the one given.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
        buttons, Qt::NoModifier);
    // sendEvent delivers synchronously, so the widget's handler has run when sendMouse returns.
    QCoreApplication::sendEvent(w, &e);
}

// A pixel counts as black when each of its three channels is below 16 out of 255.
bool isBlack(QRgb p) { return qRed(p) < 16 && qGreen(p) < 16 && qBlue(p) < 16; }

// A program folder of its own (packs copied in), so Options.ini is a scratch file.
class CutEditorTest : public ::testing::Test {
protected:
    // Copies every language pack found beside the test binary into the scratch folder before
    // pointing the application folder there, so packs load from it and Options.ini is written
    // inside it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
        QDir().mkpath(dir.filePath("Languages"));
        for (const QString& name : QDir(packs).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name)));
        core::SetAppFolder(dir.path());
        setLanguage("English");
        media::InstallDesktopPlayerOutputs();
        // The scripted options dialog answers with the scratch folder and a trailing slash; the
        // close test reads it back as the saved output folder.
        dialog.answer.OutputFolder = dir.path() + "/";
    }
    void TearDown() override
    {
        // The editor is destroyed before the application folder is cleared, and the language goes
        // back to English for the next test.
        editor.reset();
        setLanguage("English");
        core::SetAppFolder({});
    }

    // Sets the language name and loads that pack's messages from the copied Languages folder;
    // tests call it before make() so the window is built in that language.
    void setLanguage(const QString& name)
    {
        core::CurrentLanguage() = name;
        core::LoadMessages(core::PackPath(name, dir.filePath("Languages")));
    }

    TFrmFastCut& make()
    {
        // The fakes are passed by reference, the scripted encoder and options dialog by pointer;
        // the window is shown at once since the tests check widget visibility.
        TFrmFastCut::Services services { boxes, dialogs, shell, &encoder, &dialog, &system, true };
        editor = std::make_unique<TFrmFastCut>(services);
        editor->show();
        return *editor;
    }

    // Opens a fixture through BtnOpen and waits for its first picture.
    void open(const QString& name)
    {
        // One answer for the file dialog, then wait for a clip and a position report newer than
        // the count taken before the click, so reports from an earlier source cannot end the wait.
        dialogs.FileAnswers = { { testsupport::fixture(name) } };
        const int reports = positions;
        editor->BtnOpen->click();
        ASSERT_TRUE(waitFor([&] { return editor->List().Count() > 0 && positions > reports; }));
    }

    void countReports()
    {
        // Counts each position report and keeps its pts; tests call this before opening, since
        // open() and settle() wait on the count. The editor is the connection's context, so the
        // connection goes away with the editor.
        QObject::connect(&editor->FFPlayer(), &media::TFFPlayer::OnPosition2, editor.get(),
            [this](std::int64_t pts, std::int64_t) {
                ++positions;
                lastPts = pts;
            });
    }

    // Waits until the preview has shown a frame and stays there.
    void settle()
    {
        // Passes once a 250 ms spin brings no new report; seen starts at -1, so at least one spin
        // always runs even if reports have already stopped.
        int seen = -1;
        ASSERT_TRUE(waitFor([&] {
            if (seen == positions)
                return true;
            seen = positions;
            spin(250);
            return false;
        }));
    }

    QTemporaryDir dir;
    platform::FakeMessageBoxes boxes;
    platform::FakeFileDialogs dialogs;
    platform::FakeShell shell;
    platform::FakeSystemInfo system { 2 };
    cuttest::FakeEncoder encoder;
    cuttest::FakeDialog dialog;
    std::unique_ptr<TFrmFastCut> editor;
    // Reports counted since countReports; tests that build a second editor set it back to 0.
    int positions = 0;
    // pts of the latest report, -1 until one arrives.
    std::int64_t lastPts = -1;
};

} // namespace

TEST_F(CutEditorTest, CreationLaysOutTheWindowWithoutASource)
{
    struct Case {
        QString language;
        QString title;
        QString step1;
    };
    const Case cases[] = {
        { "English", "Snipwell Cutter", "Step 1 - Open a video file" },
        { "Chinese", QString::fromUtf8("Kliptor - 剪切"), QString::fromUtf8("第一步 - 打开视频文件") },
    };
    // Each language gets a fresh editor, reset at the end of the round so the next one starts
    // clean.
    for (const Case& c : cases) {
        setLanguage(c.language);
        TFrmFastCut& w = make();
        EXPECT_EQ(w.objectName(), "FrmFastCut");
        EXPECT_EQ(w.size(), QSize(889, 521));
        EXPECT_EQ(w.LabelTitle()->text(), c.title);
        EXPECT_EQ(w.windowTitle(), c.title);
        EXPECT_EQ(w.LabelStep1->text(), c.step1);
        EXPECT_EQ(w.PanelPlayer->size(), QSize(488, 289));
        EXPECT_EQ(w.PanelSM->size(), QSize(350, 100));
        EXPECT_EQ(w.PanelSM->pos(), QPoint((488 - 350) / 2, (289 - 100) / 2));
        EXPECT_TRUE(w.PanelSM->isVisible());
        EXPECT_EQ(w.TrackBarPos->geometry().left(), 8);
        EXPECT_EQ(w.TrackBarPos->width(), 472);
        // The bar is 472 px wide and counts 0 to 453; releasing maps the 456 px between its 8 px
        // end margins onto that range, as the release test shows.
        EXPECT_EQ(w.TrackBarPos->Max(), 453);
        EXPECT_EQ(w.TrackBarA->Position(), 64);
        EXPECT_FALSE(w.PanelProcess->isVisible());
        // Markers at the ends of the time line, 16 px above the bar.
        EXPECT_EQ(w.ImageStart->x(), 18 - 13);
        // The start marker's grip sits 13 px into its image and the end marker's 3 px, so their
        // left edges are 18 - 13 = 5 and 471 - 3 = 468 for time-line ends at pixels 18 and 471.
        EXPECT_EQ(w.ImageEnd->x(), 471 - 3);
        EXPECT_EQ(w.ImageStart->y(), w.TrackBarPos->y() - 16);
        // Without a source the player and the time line rest; opening does not.
        for (QWidget* c2 : std::initializer_list<QWidget*> { w.BtnPlay, w.BtnSetBegin, w.TrackBarA, w.TrackBarPos, w.ImageStart })
            EXPECT_FALSE(c2->isEnabled()) << c2->objectName().toStdString();
        EXPECT_TRUE(w.BtnOpen->isEnabled());
        EXPECT_EQ(w.LabelVideoLenInfo->text(), "00:00:00:000 / 00:00:00:000");
        EXPECT_EQ(w.LabelFromTo->text(), "00:00:00:000  - -  00:00:00:000");
        EXPECT_EQ(w.LabelTime->text(), core::Messages().MS_Len + ": 00:00:00:000");
        // The start buttons sit left of the tag text, the end buttons right of it.
        EXPECT_EQ(w.BtnGoToBegin->geometry().right() + 1 + 10, w.LabelFromTo->x());
        // Neighbours in the row are 10 px apart: right edge plus one plus 10 gives the next left
        // edge.
        EXPECT_EQ(w.BtnSetBegin->geometry().right() + 1 + 10, w.BtnGoToBegin->x());
        EXPECT_EQ(w.LabelFromTo->geometry().right() + 1 + 10, w.BtnGoToEnd->x());
        EXPECT_GT(w.BtnSetEnd->x(), w.BtnGoToEnd->geometry().right());
        EXPECT_GE(w.BtnSetBegin->x(), 0);
        EXPECT_LE(w.BtnSetEnd->geometry().right(), w.PanelCutInfo->width());
        EXPECT_EQ(w.PanelProcess->BtnTaskPause()->text(), core::Messages().MS_BtnPause);
        editor.reset();
    }
}

TEST_F(CutEditorTest, OpeningMakesOneClipOverTheWholeFileAndItsThumbnailLater)
{
    TFrmFastCut& w = make();
    countReports();
    open("h264_aac_640x480_25fps_4s_gop25.mp4");
    const std::int64_t length = w.List().SourceLength();
    // Times are in microseconds: the 4 s file must report 4,000,000 within 100,000.
    EXPECT_NEAR(double(length), 4e6, 1e5);
    EXPECT_FALSE(w.List().ByteMode());
    ASSERT_EQ(w.List().Count(), 1);
    EXPECT_EQ(w.List().SelectedIndex(), 0);
    EXPECT_EQ(w.List().Items()[0].StartTime, 0);
    EXPECT_EQ(w.List().Items()[0].EndTime, length);
    EXPECT_FALSE(w.PanelSM->isVisible());
    EXPECT_TRUE(w.BtnPlay->isEnabled());
    EXPECT_TRUE(w.TrackBarPos->isEnabled());
    EXPECT_EQ(w.LabelItems->text(), core::ReplaceText(core::ReplaceText(core::Messages().MS_Items1, "1%", "1"), "2%",
                                        core::FormatMediaTime(length)));
    EXPECT_TRUE(w.LabelVideoLenInfo->text().endsWith(" / " + core::FormatMediaTime(length)));
    ASSERT_NE(w.RowPanel(0), nullptr);
    // The first row sits 8 px in at the top left, fills the list's width less 8 and is 100 px
    // tall; later rows step by 108.
    EXPECT_EQ(w.RowPanel(0)->geometry(), QRect(8, 8, w.PanelList->width() - 8, 100));

    // The thumbnail waits 800 ms for the first picture to settle.
    EXPECT_TRUE(w.TimerDisPic()->isActive());
    EXPECT_EQ(w.TimerDisPic()->interval(), 800);
    const QImage before = w.RowThumbnail(0);
    // Until the timer fires the row shows a black thumbnail.
    EXPECT_TRUE(isBlack(before.pixel(42, 42)));
    ASSERT_TRUE(waitFor([&] { return !w.TimerDisPic()->isActive(); }));
    const QImage thumb = w.RowThumbnail(0);
    ASSERT_EQ(thumb.size(), QSize(84, 84));
    // 488 x 289 fitted into 84 x 84: 84 x 50 at top 17, black above and below.
    EXPECT_TRUE(isBlack(thumb.pixel(42, 16)));
    EXPECT_TRUE(isBlack(thumb.pixel(42, 67)));
    int lit = 0;
    // More than half of the 84 x 50 picture band, 2,100 of 4,200 pixels, must be non-black.
    for (int y = 17; y < 67; ++y)
        for (int x = 0; x < 84; ++x)
            lit += !isBlack(thumb.pixel(x, y));
    EXPECT_GT(lit, 84 * 50 / 2);
    // It is what the panel shows, shrunk without smoothing.
    const QImage shown = w.PanelPlayer->grab().toImage().scaled(84, 50, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(thumb.copy(0, 17, 84, 50).convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
}

TEST_F(CutEditorTest, AFileThatCannotBeOpenedLeavesTheStepsPanel)
{
    TFrmFastCut& w = make();
    dialogs.FileAnswers = { { testsupport::fixture("not_media.mp4") } };
    w.BtnOpen->click();
    // Opening reports the failure asynchronously, so the test waits for the error box.
    ASSERT_TRUE(waitFor([&] { return !boxes.Calls.isEmpty(); }));
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Error);
    EXPECT_EQ(boxes.Calls[0].Text, "Can not open the file.");
    EXPECT_TRUE(w.PanelSM->isVisible());
    EXPECT_EQ(w.List().Count(), 0);
    EXPECT_EQ(w.List().SourceLength(), 0);
    EXPECT_FALSE(w.BtnPlay->isEnabled());
    // The dialog started in the folder of Options.ini and offered the video types.
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].StartFolder, w.OpenPath());
    EXPECT_TRUE(dialogs.Calls[0].Filters.join(' ').contains("*.mp4"));
}

TEST_F(CutEditorTest, DraggingTheStartMarkerStopsAtTheEndMarkerAndKeepsTheFrameShown)
{
    TFrmFastCut& w = make();
    countReports();
    open("h264_aac_640x480_25fps_4s_gop25.mp4");
    cut::CutSegmentList& list = w.List();
    // End tag in the middle of the file.
    list.SetTag(TagKind::End, list.SourceLength() / 2, true);
    // The end tag sits at half the length; the drag needs it left of X1 so there is room past it
    // for the clamp to act.
    const int endX = list.EndX();
    ASSERT_LT(endX, list.X1());

    QLabel* marker = w.ImageStart;
    // Pressed 13 px into the marker, at its grip offset, so the pressed pixel matches the marker's
    // time position.
    const QPoint grip(13, 8);
    sendMouse(marker, QEvent::MouseButtonPress, grip);
    EXPECT_TRUE(w.Dragging(0));
    EXPECT_TRUE(w.FFPlayer().Mute());
    // Far past the end marker, in steps.
    for (int dx = 40; dx <= 400; dx += 40) {
        // The marker moves during the drag, so each pointer position is taken relative to its
        // current x: the pointer lands at parent x 18 + dx, e.g. 58 for dx 40, that is dx pixels
        // right of the time line's start.
        sendMouse(marker, QEvent::MouseMove, grip + QPoint(dx - (marker->x() - (18 - 13)), 0));
        spin(20);
    }
    // Clamped at the end marker: the start marker's pixel equals endX, its image sits 13 px left
    // of it, and the bar's selection is empty.
    EXPECT_EQ(list.StartX(), endX);
    EXPECT_EQ(marker->x(), endX - 13);
    EXPECT_EQ(w.TrackBarPos->SelStart(), w.TrackBarPos->SelEnd());
    // While dragging, the tag follows the frame the preview shows.
    settle();
    // The tag is set from the frame the preview shows, not from the pointer's pixel.
    EXPECT_EQ(list.StartTag(), w.FFPlayer().Position());
    const std::int64_t shownTime = w.FFPlayer().Position();
    sendMouse(marker, QEvent::MouseButtonRelease, grip);
    EXPECT_FALSE(w.Dragging(0));
    EXPECT_FALSE(w.FFPlayer().Mute());
    EXPECT_EQ(list.StartTag(), shownTime);
    // The marker lands on the pixel of that time, never past the end marker.
    EXPECT_EQ(list.StartX(), list.PixelFromValue(shownTime));
    // In time and in pixels the start stays at or before the end.
    EXPECT_LE(list.StartX(), endX);
    EXPECT_LE(list.StartTag(), list.EndTag());
    EXPECT_EQ(list.Items()[0].StartTime, shownTime);
    // Setting the start tag asks for a new thumbnail.
    EXPECT_TRUE(w.TimerDisPic()->isActive());
    // A tag change schedules the thumbnail after 300 ms, against 800 ms after opening.
    EXPECT_EQ(w.TimerDisPic()->interval(), 300);
}

TEST_F(CutEditorTest, ReleasingTheBarWithinEightPixelsOfAnEndGoesToThatEnd)
{
    TFrmFastCut& w = make();
    countReports();
    open("h264_aac_640x480_25fps_4s_gop25.mp4");
    ui::TrackBar* bar = w.TrackBarPos;
    const int width = bar->width(); // 472
    struct Case {
        int x;
        int position;
    };
    // The cases follow round((x - 8) * 453 / (width - 16)) clamped to 0..453: x 9 gives 453 / 456
    // = 0.99, so 1, and width / 2 = 236 gives 228 * 453 / 456 = 226.5, which nearbyint rounds to
    // even, 226.
    const Case cases[] = {
        { 0, 0 }, { 8, 0 }, { 9, 1 }, { width / 2, int(std::nearbyint((width / 2 - 8) * 453.0 / (width - 16))) },
        { width - 8, 453 }, { width - 1, 453 },
    };
    for (const Case& c : cases) {
        // From the middle, so that every release moves the bar.
        {
            // The start position is set with changes suppressed; it is 100 instead of 226 when 226
            // is expected, so every release moves the bar.
            ui::ChangeSuppressor quiet(bar);
            bar->SetPosition(c.position == 226 ? 100 : 226);
        }
        sendMouse(bar, QEvent::MouseButtonPress, QPoint(c.x, 10));
        // Pressing the bar mutes the player and releasing unmutes it.
        EXPECT_TRUE(w.FFPlayer().Mute()) << c.x;
        sendMouse(bar, QEvent::MouseButtonRelease, QPoint(c.x, 10));
        EXPECT_EQ(bar->Position(), c.position) << c.x;
        EXPECT_FALSE(w.FFPlayer().Mute()) << c.x;
    }
    // The last release at the end: the preview goes to the last frame.
    settle();
    // After the release at width - 1 the preview sits within 200 ms of the end.
    EXPECT_GT(w.FFPlayer().Position(), w.List().SourceLength() - 200'000);
    sendMouse(bar, QEvent::MouseButtonPress, QPoint(3, 10));
    sendMouse(bar, QEvent::MouseButtonRelease, QPoint(3, 10));
    settle();
    EXPECT_LT(w.FFPlayer().Position(), 100'000);
    EXPECT_EQ(bar->Position(), 0);
}

TEST_F(CutEditorTest, PlayAfterTheEndStartsAgainFromTheBeginning)
{
    TFrmFastCut& w = make();
    countReports();
    open("h264_noaudio_320x240_30fps_3s.mp4");
    // Starts 300 ms before the end so playback reaches it quickly.
    w.LocateTo(w.List().SourceLength() - 300'000);
    settle();
    w.BtnPlay->click();
    EXPECT_TRUE(w.BtnPause->isVisibleTo(&w));
    ASSERT_TRUE(waitFor([&] { return w.ReachedEnd(); }));
    settle();
    EXPECT_TRUE(w.ReachedEnd());
    EXPECT_TRUE(w.FFPlayer().Paused());
    EXPECT_TRUE(w.BtnPlay->isVisibleTo(&w));
    const std::int64_t atEnd = w.FFPlayer().Position();
    EXPECT_GT(atEnd, w.List().SourceLength() - 200'000);
    // Play at the end restarts: a report below 1 s shows playback began again from the start, and
    // the end flag is cleared.
    w.BtnPlay->click();
    EXPECT_FALSE(w.FFPlayer().Paused());
    ASSERT_TRUE(waitFor([&] { return lastPts >= 0 && lastPts < 1'000'000; }));
    EXPECT_FALSE(w.ReachedEnd());
}

TEST_F(CutEditorTest, ClipRowsAnswerClicksOnAnyOfTheirControls)
{
    TFrmFastCut& w = make();
    countReports();
    open("h264_aac_640x480_25fps_4s_gop25.mp4");
    w.BtnAddItem->click();
    w.BtnAddItem->click();
    w.BtnAddItem->click();
    ASSERT_EQ(w.List().Count(), 4);
    EXPECT_EQ(w.List().SelectedIndex(), 3);
    // Rows step by 108 px, so four rows make the list 432 px tall.
    EXPECT_EQ(w.PanelList->height(), 4 * 108);
    // The new last row was scrolled into view.
    QScrollBar* scroll = w.ScrollBoxList->verticalScrollBar();
    // Scrolled so the last row's bottom meets the viewport's bottom: content height minus viewport
    // height.
    EXPECT_EQ(scroll->value(), 4 * 108 - w.ScrollBoxList->viewport()->height());
    // The range bar's tag is 0, its holder's 0: the row panel (grandparent) names the clip.
    QWidget* row0 = w.RowPanel(0);
    QWidget* bar = nullptr;
    // The range bar is found as the row's 3 px tall child; if several match, the last one wins.
    for (QWidget* child : row0->findChildren<QWidget*>())
        if (child->height() == 3)
            bar = child;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->parentWidget()->parentWidget(), row0);
    sendMouse(bar, QEvent::MouseButtonPress, QPoint(1, 1));
    EXPECT_EQ(w.List().SelectedIndex(), 0);
    EXPECT_EQ(scroll->value(), 0);
    // The selected row uses the darker colour, the others the lighter.
    EXPECT_EQ(row0->palette().color(QPalette::Window), QColor(175, 196, 216));
    EXPECT_EQ(w.RowPanel(3)->palette().color(QPalette::Window), QColor(219, 228, 237));
    // A press with the right button does nothing.
    sendMouse(w.RowPanel(2), QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton);
    EXPECT_EQ(w.List().SelectedIndex(), 0);
    // Removing the selected clip renumbers the rows that follow.
    boxes.Answers = { true };
    // Deleting asks a question first; the scripted true confirms it.
    w.BtnDelItem->click();
    ASSERT_EQ(w.List().Count(), 3);
    // After removing the first row, the row at index 2 carries Tag 3 and moves up to 8 + 2 * 108 =
    // 224.
    EXPECT_EQ(w.RowPanel(2)->property("Tag").toInt(), 3);
    EXPECT_EQ(w.RowPanel(2)->y(), 8 + 2 * 108);
    EXPECT_EQ(w.PanelList->height(), 3 * 108);
}

TEST_F(CutEditorTest, HelpOpensTheGuideOfTheLanguage)
{
    for (const QString language : { "English", "Chinese" }) {
        setLanguage(language);
        shell.Calls.clear();
        TFrmFastCut& w = make();
        w.BtnHelp->click();
        ASSERT_EQ(shell.Calls.size(), 1);
        EXPECT_EQ(shell.Calls[0].What, platform::FakeShell::Action::OpenUrl);
        // Each language opens its own page under Guide as a file URL.
        const QString page = language == "Chinese" ? "guide_zh.html" : "guide_en.html";
        EXPECT_TRUE(shell.Calls[0].Target.startsWith("file://")) << shell.Calls[0].Target.toStdString();
        EXPECT_TRUE(shell.Calls[0].Target.endsWith("/Guide/" + page)) << shell.Calls[0].Target.toStdString();
        editor.reset();
    }
}

TEST_F(CutEditorTest, ClosingIsRefusedWhileTheJobsPanelShowsAndWritesTheCutSection)
{
    TFrmFastCut& w = make();
    countReports();
    open("h264_aac_640x480_25fps_4s_gop25.mp4");
    w.BtnCut->click();
    // A cut of the single clip hands one task to the scripted encoder.
    ASSERT_TRUE(encoder.started);
    ASSERT_EQ(encoder.tasks.size(), 1);
    EXPECT_TRUE(w.PanelProcess->isVisible());
    // The editing controls rest while the job runs.
    EXPECT_FALSE(w.BtnOpen->isEnabled());
    EXPECT_FALSE(w.BtnPlay->isEnabled());
    EXPECT_FALSE(w.TrackBarPos->isEnabled());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // Finished: still refused until Ok.
    job::TerminateReport done;
    // A report with TaskIndex -1 is sent through encoder.Terminate to end the job; closing is
    // still refused until the panel's BtnTaskCancel is clicked, which hides the panel and
    // re-enables the editing controls.
    done.TaskIndex = -1;
    encoder.Terminate(done);
    EXPECT_FALSE(w.close());
    w.PanelProcess->BtnTaskCancel()->click();
    EXPECT_FALSE(w.PanelProcess->isVisible());
    EXPECT_TRUE(w.BtnOpen->isEnabled());
    EXPECT_TRUE(w.BtnPlay->isEnabled());
    // Once the panel is gone, closing succeeds, detaches the encoder, clears the player's file,
    // and leaves the Cut section of Options.ini holding the folder, the "_clip" addition and the
    // open path.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(encoder.detached);
    EXPECT_EQ(w.FFPlayer().FileName(), QString());
    const core::EditorOptions saved = core::OptionsFile().ReadEditor(core::EditorKind::Cut);
    EXPECT_EQ(saved.OutputFolder, dir.path() + "/");
    EXPECT_EQ(saved.FileNameAddition, "_clip");
    EXPECT_EQ(saved.OpenPath, w.OpenPath());
}

TEST_F(CutEditorTest, ByteModeKeepsTagsBarAndSeeksInBytes)
{
    TFrmFastCut& w = make();
    std::int64_t lastBytes = -1;
    // Keeps the byte position of each report; in byte mode the checks compare against this instead
    // of pts.
    QObject::connect(&w.FFPlayer(), &media::TFFPlayer::OnPosition2, &w,
        [&](std::int64_t, std::int64_t bytes) { lastBytes = bytes; });
    countReports();
    // A raw stream states no duration: the time line counts the file's bytes.
    const QString file = testsupport::fixture("h264_raw_320x240_25fps_2s.h264");
    open("h264_raw_320x240_25fps_2s.h264");
    cut::CutSegmentList& list = w.List();
    ASSERT_TRUE(list.ByteMode());
    EXPECT_EQ(list.SourceLength(), QFileInfo(file).size());
    EXPECT_EQ(list.Items()[0].EndTime, list.SourceLength());
    EXPECT_TRUE(w.LabelVideoLenInfo->text().endsWith(" / " + core::FormatGrouped(list.SourceLength())));

    // The bar seeks by bytes; the Set button takes the byte position reported.
    w.TrackBarPos->SetPosition(226);
    settle();
    ASSERT_GT(lastBytes, 0);
    // The bar follows the reported bytes, not the requested position: 453 * bytes / length with
    // integer division, so a report at exactly half the file gives 226.
    EXPECT_EQ(w.TrackBarPos->Position(), int(453 * lastBytes / list.SourceLength()));
    w.BtnSetBegin->click();
    // Set Begin takes the reported byte position as the tag and as the clip's start.
    EXPECT_EQ(list.StartTag(), lastBytes);
    EXPECT_EQ(list.Items()[0].StartTime, lastBytes);
    EXPECT_TRUE(w.LabelFromTo->text().startsWith(core::FormatGrouped(lastBytes)));
    // Locating to the start of the file and back to the tag, in bytes.
    w.BtnStop->click();
    settle();
    // Stop goes back to the start of the file, before the tag.
    EXPECT_LT(lastBytes, list.StartTag());
    w.BtnGoToBegin->click();
    settle();
    // Going to the tag lands near it; the check allows a twentieth of the file size either way.
    EXPECT_NEAR(double(lastBytes), double(list.StartTag()), list.SourceLength() / 20.0);
    // The previous keyframe step goes back, never past the start.
    const std::int64_t before = lastBytes;
    w.BtnPreKey->click();
    settle();
    EXPECT_LE(lastBytes, before);
    EXPECT_GE(lastBytes, 0);
}

TEST_F(CutEditorTest, KeysActAsTheirButtonsWhileTheseAreEnabled)
{
    TFrmFastCut& w = make();
    w.activateWindow();
    // Key clicks go to the active window, so the test waits until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Without a source the player keys rest; Ctrl+O opens as BtnOpen does.
    QTest::keyClick(&w, Qt::Key_Space);
    // Space did not start playback without a source: Play still shows.
    EXPECT_TRUE(w.BtnPlay->isVisibleTo(&w));
    countReports();
    dialogs.FileAnswers = { { testsupport::fixture("h264_aac_640x480_25fps_4s_gop25.mp4") } };
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(dialogs.Calls.size(), 1);
    ASSERT_TRUE(waitFor([&] { return w.List().Count() == 1 && positions > 0; }));
    cut::CutSegmentList& list = w.List();
    media::TFFPlayer& player = w.FFPlayer();

    // Frame and keyframe steps (a keyframe every second).
    QTest::keyClick(&w, Qt::Key_Right);
    settle();
    // One frame at 25 fps is 40,000 µs; Shift+Right steps to the next keyframe, one second apart.
    EXPECT_EQ(player.Position(), 40'000);
    QTest::keyClick(&w, Qt::Key_Right, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(player.Position(), 1'000'000);
    QTest::keyClick(&w, Qt::Key_Right, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(player.Position(), 2'000'000);
    QTest::keyClick(&w, Qt::Key_Right);
    settle();
    QTest::keyClick(&w, Qt::Key_Left, Qt::ShiftModifier);
    settle();
    EXPECT_EQ(player.Position(), 0); // two seconds back from 2.04 s: the keyframe at 0
    // Tags.
    w.LocateTo(1'200'000);
    settle();
    QTest::keyClick(&w, Qt::Key_I);
    EXPECT_EQ(list.StartTag(), 1'200'000);
    w.LocateTo(3'000'000);
    settle();
    QTest::keyClick(&w, Qt::Key_O);
    EXPECT_EQ(list.EndTag(), 3'000'000);
    EXPECT_EQ(list.Items()[0].StartTime, 1'200'000);
    EXPECT_EQ(list.Items()[0].EndTime, 3'000'000);
    QTest::keyClick(&w, Qt::Key_Home);
    settle();
    // Home and End go to the start and end tags.
    EXPECT_EQ(player.Position(), 1'200'000);
    QTest::keyClick(&w, Qt::Key_End);
    settle();
    EXPECT_EQ(player.Position(), 3'000'000);
    // Play and pause; mute on and off.
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_FALSE(player.Paused());
    EXPECT_TRUE(w.BtnPause->isVisibleTo(&w));
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_TRUE(player.Paused());
    EXPECT_TRUE(w.BtnPlay->isVisibleTo(&w));
    QTest::keyClick(&w, Qt::Key_M);
    EXPECT_TRUE(player.Mute());
    EXPECT_TRUE(w.BtnSoundx->isVisibleTo(&w));
    QTest::keyClick(&w, Qt::Key_M);
    EXPECT_FALSE(player.Mute());
    EXPECT_TRUE(w.BtnSound->isVisibleTo(&w));
    // Add, remove (after its question).
    QTest::keyClick(&w, Qt::Key_Insert);
    EXPECT_EQ(list.Count(), 2);
    boxes.Answers = { true };
    QTest::keyClick(&w, Qt::Key_Delete);
    EXPECT_EQ(list.Count(), 1);
    // Exactly one question was asked, for the delete.
    EXPECT_EQ(boxes.CallsOf(platform::MessageKind::Question).size(), 1);

    // Ctrl+Return cuts; while the job's panel shows, the editing keys rest.
    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(encoder.started);
    // Ctrl+Return went through the options dialog before the encoder started.
    EXPECT_FALSE(dialog.shownFormat.isEmpty());
    ASSERT_TRUE(w.PanelProcess->isVisible());
    const std::int64_t start = list.StartTag();
    // While the job panel shows, none of these keys change the clips, the tag or playback; Ctrl+O
    // opens no file dialog and Delete asks nothing.
    for (int key : { int(Qt::Key_Insert), int(Qt::Key_I), int(Qt::Key_Space), int(Qt::Key_Delete) })
        QTest::keyClick(&w, Qt::Key(key));
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.StartTag(), start);
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(boxes.CallsOf(platform::MessageKind::Question).size(), 1);
}

TEST_F(CutEditorTest, ADroppedFileOpensAsTheOpenButtonWould)
{
    TFrmFastCut& w = make();
    countReports();
    // Sends drag enter, move and drop synchronously and returns whether enter was accepted. Enter
    // is ignored first so its flag only reflects the window's decision; move must agree with
    // enter.
    const auto drop = [&](const QString& file) {
        QMimeData mime;
        mime.setUrls({ QUrl::fromLocalFile(file) });
        QDragEnterEvent enter(QPoint(400, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(&w, &enter);
        QDragMoveEvent move(QPoint(410, 210), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &move);
        EXPECT_EQ(move.isAccepted(), enter.isAccepted());
        QDropEvent dropped(QPointF(410, 210), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &dropped);
        return enter.isAccepted();
    };
    // A folder is no video.
    EXPECT_FALSE(drop(dir.path()));
    // A short spin lets anything queued by the drop run before the count is checked.
    spin(100);
    EXPECT_EQ(w.List().Count(), 0);
    EXPECT_TRUE(drop(testsupport::fixture("h264_aac_640x480_25fps_4s_gop25.mp4")));
    ASSERT_TRUE(waitFor([&] { return w.List().Count() == 1 && positions > 0; }));
    EXPECT_EQ(w.FFPlayer().FileName(), testsupport::fixture("h264_aac_640x480_25fps_4s_gop25.mp4"));
    // A dropped file opens without the file dialog.
    EXPECT_TRUE(dialogs.Calls.isEmpty());
    // A second drop replaces the source, as a second open does.
    w.BtnAddItem->click();
    ASSERT_EQ(w.List().Count(), 2);
    // Count taken before the second drop so the wait needs a report from the new source.
    const int reports = positions;
    EXPECT_TRUE(drop(testsupport::fixture("cut_h264_aac_320x240_25fps_10s_gop25.mp4")));
    ASSERT_TRUE(waitFor([&] { return positions > reports && w.List().Count() == 1; }));
    // The second drop's 10 s source replaced the first, and its clip list went back to one.
    EXPECT_NEAR(double(w.List().SourceLength()), 10e6, 1e5);
    // While a job runs, a drop is refused.
    w.BtnCut->click();
    ASSERT_TRUE(w.PanelProcess->isVisible());
    // While the job panel shows, the drag enter is refused and the source stays the 10 s file.
    EXPECT_FALSE(drop(testsupport::fixture("h264_aac_640x480_25fps_4s_gop25.mp4")));
    spin(200);
    EXPECT_NEAR(double(w.List().SourceLength()), 10e6, 1e5);
}

TEST_F(CutEditorTest, ABurstOfBarMovesEndsOnTheFrameOfTheLastMove)
{
    TFrmFastCut& w = make();
    countReports();
    open("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
    cut::CutSegmentList& list = w.List();
    // Rounds down to the 40,000 µs frame at 25 fps: 1,234,567 gives 1,200,000.
    const auto frameAtOrBefore = [](std::int64_t v) { return v / 40'000 * 40'000; };
    struct Case {
        bool locateAfter; // a direct seek right after the burst wins over the moves still waiting
    };
    // Both rounds push 29 bar positions without processing events in between: 20 to 300, or 120 to
    // 400 when locateAfter is set.
    for (const Case c : { Case { false }, Case { true } }) {
        SCOPED_TRACE(c.locateAfter);
        // Moves faster than frames can be shown: no event is processed between them.
        for (int p = 20; p <= 300; p += 10)
            w.TrackBarPos->SetPosition(p + (c.locateAfter ? 100 : 0));
        // The value of the bar's final position, the one the preview must end up on.
        const std::int64_t last = list.ValueFromBarPosition(w.TrackBarPos->Position());
        if (c.locateAfter)
            w.LocateTo(2'500'000);
        settle();
        // LocateTo(2,500,000) shows the frame at or before it, 62 * 40,000 = 2,480,000.
        EXPECT_EQ(w.FFPlayer().Position(), c.locateAfter ? 2'480'000 : frameAtOrBefore(last));
        // Back to 0 so the next round's burst starts from the same place.
        w.TrackBarPos->SetPosition(0);
        settle();
    }
}

TEST_F(CutEditorTest, EachRowTellsWhereAFastCutOfItStarts)
{
    struct Case {
        QString language;
        std::int64_t start;
        std::int64_t keyframe; // a keyframe every second
    };
    // A start on a keyframe, like 3,000,000, uses the at-tag text; 999,999 falls before the
    // keyframe at 1 s, so a fast cut starts at 0.
    const Case cases[] = {
        { "English", 2'200'000, 2'000'000 },
        { "English", 3'000'000, 3'000'000 },
        { "English", 999'999, 0 },
        { "Chinese", 5'480'000, 5'000'000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        setLanguage(c.language);
        const auto& ms = core::Messages();
        const QString hint = core::ReplaceText(c.keyframe == c.start ? ms.MS_FastCutStartAtTag : ms.MS_FastCutStart,
            "1%", core::FormatMediaTime(c.keyframe));
        TFrmFastCut& w = make();
        countReports();
        open("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
        // The hint is filled in asynchronously after opening; a start of 0 lies on a keyframe, so
        // the at-tag text shows first.
        ASSERT_TRUE(waitFor([&] { return !w.RowHint(0).isEmpty(); }));
        EXPECT_EQ(w.RowHint(0), core::ReplaceText(ms.MS_FastCutStartAtTag, "1%", core::FormatMediaTime(0)));
        w.List().SetTag(TagKind::Start, c.start, true);
        ASSERT_TRUE(waitFor([&] { return w.RowPanel(0)->toolTip() == hint; })) << w.RowPanel(0)->toolTip().toStdString();
        // A second clip at the same start shares the lookup; its own row says the same.
        w.BtnAddItem->click();
        // A second clip at the same start gets its hint at once, with no wait.
        w.List().SetTag(TagKind::Start, c.start, true);
        EXPECT_EQ(w.RowHint(1), hint);
        EXPECT_EQ(w.RowPanel(1)->toolTip(), hint);
        editor.reset();
        // The next round builds a new editor, so the count starts over.
        positions = 0;
    }
    // The texts of both packs.
    EXPECT_EQ(core::Messages().MS_FastCutStart, QString::fromUtf8("快速剪切从 1% 开始，即开始标记之前的关键帧"));
    // After the loop the pack of the last case is loaded; the English pack is loaded again to
    // check its text.
    setLanguage("English");
    EXPECT_EQ(core::Messages().MS_FastCutStart, "Fast cut starts at 1%, the keyframe before the start tag");
}

TEST_F(CutEditorTest, PressingCutUsesTheKeyframesTheHintsFound)
{
    TFrmFastCut& w = make();
    countReports();
    open("cut_h264_aac_320x240_25fps_10s_gop25.mp4");
    w.List().SetTag(TagKind::Start, 2'200'000, true);
    ASSERT_TRUE(waitFor([&] { return w.RowHint(0).contains(core::FormatMediaTime(2'000'000)); }));
    dialog.answer = cuttest::Mp4Defaults(dir.path() + "/");
    w.BtnCut->click();
    ASSERT_EQ(encoder.tasks.size(), 1);
    // The encoder's own probe opened nothing and sought nothing: the keyframe found for the hint
    // is reused.
    EXPECT_TRUE(encoder.probe.seeks.isEmpty());
    EXPECT_FALSE(encoder.probe.opened);
    EXPECT_EQ(w.List().Items()[0].KeyStartTime, 2'000'000);
    // Input -ss 2 seeks to the keyframe at 2 s; output -ss 0.2 then skips to the tag at 2.2 s, and
    // -t 7.8 runs to the file's end at 10 s.
    EXPECT_EQ(encoder.tasks[0].inputOptions, " -ss 2");
    EXPECT_TRUE(encoder.tasks[0].outputOptions.endsWith(" -ss 0.2 -t 7.8")) << encoder.tasks[0].outputOptions.toStdString();
}
