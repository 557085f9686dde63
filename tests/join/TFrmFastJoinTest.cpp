// The join editor window with stand-ins for the player, probe, encoder,
// joiner and options dialog: its controls, the preview's states, the list's
// rows and their mouse and keys, and closing.
#include "core/AppPaths.h"
#include "core/LanguagePack.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "doubles/FakeSystemInfo.h"
#include "doubles/JoinEditorDoubles.h"
#include "doubles/JoinJobDoubles.h"
#include "doubles/JoinUiDoubles.h"
#include "support/TestSupport.h"
#include "ui/BmpButton.h"
#include "ui/PanelProcess.h"
#include "ui/TrackBar.h"
#include "ui/join/TFrmFastJoin.h"
#include "ui/join/TFrmFastJoinQuery.h"
#include "ui/join/TJoinOptionsQuery.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

using join::TFrmFastJoin;
using joinui_test::FakePreviewPlayer;

namespace {

// A program folder of its own (packs copied in) so Options.ini is a scratch
// file, and media files that exist (their contents come from the probe).
class JoinEditorTest : public ::testing::Test {
protected:
    // Copies the language packs from beside the test binary into a temporary program folder and
    // makes that the app folder, so option and language writes touch only scratch files. The
    // query's scripted answer puts any join output in the same folder.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
        QDir().mkpath(dir.filePath("Languages"));
        for (const QString& name : QDir(packs).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name)));
        core::SetAppFolder(dir.path());
        setLanguage("English");
        query.result.Folder = dir.path() + "/";
        query.result.Name = "out.mp4";
        query.result.VideoEncoder = "libx264";
        query.result.VideoBitrate = "3000";
        query.result.FrameRate = "25";
        query.result.AudioEncoder = "aac";
        query.result.AudioBitrate = "128";
        query.result.SampleRate = "44100";
        query.result.Channels = "2";
    }
    // The editor is destroyed while the app folder still points to the temporary folder, so the
    // options it writes on closing land there.
    void TearDown() override
    {
        editor.reset();
        core::SetAppFolder({});
    }

    // Writes the language to the options file, makes it current and loads its messages. The editor
    // picks up its captions when it is built, so call this before make().
    void setLanguage(const QString& name)
    {
        ASSERT_TRUE(core::OptionsFile().WriteLanguage(name));
        core::CurrentLanguage() = name;
        core::LoadMessages(core::PackPath(name));
    }

    // A file that exists, known to the probe as w x h of the given length.
    QString media(const QString& name, int w, int h, std::int64_t duration)
    {
        // One byte of content is enough: the editor's file checks only need the file to exist, and
        // size, rate and length come from what the probe registers for the path.
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        probe.Add(path, w, h, 25, 1, duration);
        return path;
    }

    // Each call builds a new editor. The services point to this fixture's members, so a test can
    // inspect every call made on them.
    TFrmFastJoin& make()
    {
        TFrmFastJoin::Services s{boxes, dialogs, shell};
        s.Player = &player;
        s.Probe = &probe;
        s.Query = &query;
        s.Encoder = &encoder;
        s.Joiner = &joiner;
        s.System = &system;
        editor = std::make_unique<TFrmFastJoin>(s);
        return *editor;
    }

    // The editor with entries for the files, shown.
    TFrmFastJoin& withFiles(const QStringList& files)
    {
        TFrmFastJoin& w = make();
        w.show();
        // OpenVideoFiles returns the files it could not add, so an empty list means every file
        // became an entry.
        EXPECT_TRUE(w.OpenVideoFiles(files).isEmpty());
        return w;
    }

    QStringList order() const
    {
        QStringList names;
        for (const join::TMyJoinItem& item : editor->Items().Items())
            names << QFileInfo(item.FileName).baseName();
        return names;
    }

    QStringList selection() const
    {
        QStringList names;
        for (const join::TMyJoinItem& item : editor->Items().Items())
            if (item.Selected)
                names << QFileInfo(item.FileName).baseName();
        return names;
    }

    // True only when all seven preview controls are in the wanted enabled state.
    static bool playerControlsEnabled(const TFrmFastJoin& w, bool enabled)
    {
        for (QWidget* c : std::initializer_list<QWidget*>{
                 w.TrackBarPos, w.BtnPlay, w.BtnPause, w.BtnStop, w.BtnSound, w.BtnSoundx, w.TrackBarA})
            if (c->isEnabled() != enabled)
                return false;
        return true;
    }

    QTemporaryDir dir;
    platform::FakeMessageBoxes boxes;
    platform::FakeFileDialogs dialogs;
    platform::FakeShell shell;
    platform::FakeSystemInfo system{4};
    FakePreviewPlayer player;
    joinui_test::FakeProbe probe;
    joinui_test::ScriptedQuery query;
    joinui_test::ScriptedEncoder encoder;
    joinui_test::FakeJoiner joiner;
    // Declared last, so it is destroyed before the members it points to, even if TearDown did not
    // run.
    std::unique_ptr<TFrmFastJoin> editor;
};

} // namespace

TEST_F(JoinEditorTest, OpensEmptyWithEveryControlInPlace)
{
    TFrmFastJoin& w = make();
    w.show();
    EXPECT_EQ(w.objectName(), "FrmFastJoin");
    EXPECT_EQ(w.size(), QSize(889, 521));
    EXPECT_EQ(w.LabelTitle()->text(), "Snipwell Joiner");
    EXPECT_EQ(w.windowTitle(), "Snipwell Joiner");
    EXPECT_EQ(w.LabelItems->text(), "The list has 0 Items. Total duration 00:00:00:000 , Double-click to play");
    EXPECT_EQ(w.LabelVideoLenInfo->text(), "00:00:00:000 / 00:00:00:000");
    EXPECT_EQ(w.LabelFileName->text(), "N/A");
    EXPECT_TRUE(playerControlsEnabled(w, false));
    EXPECT_TRUE(w.PanelSM->isVisible());
    // PanelSM is centred within the 488 x 289 player panel.
    EXPECT_EQ(w.PanelSM->pos(), QPoint((488 - w.PanelSM->width()) / 2, (289 - w.PanelSM->height()) / 2));
    EXPECT_EQ(w.PanelPlayer->size(), QSize(488, 289));
    EXPECT_EQ(w.PanelList->width(), 340);
    EXPECT_EQ(w.PanelList->height(), 86);
    EXPECT_FALSE(w.PanelProcess->isVisible());
    EXPECT_EQ(w.PanelProcess->size(), QSize(400, 120));
    EXPECT_TRUE(w.BtnPlay->isVisible());
    EXPECT_FALSE(w.BtnPause->isVisible());
    EXPECT_TRUE(w.BtnSound->isVisible());
    EXPECT_FALSE(w.BtnSoundx->isVisible());
    EXPECT_EQ(w.TrackBarA->Max(), 128);
    EXPECT_EQ(w.TrackBarA->Position(), 64);
    EXPECT_EQ(w.TrackBarA->PageSize(), 10);
    EXPECT_EQ(w.TrackBarPos->Max(), 500);
    EXPECT_EQ(w.BtnOpen->text(), "Open");
    EXPECT_EQ(w.BtnJoin->text(), "Join");
    EXPECT_EQ(w.LabelStep1->text(), "Step 1 - Open video files");
    EXPECT_EQ(w.LabelStep2->text(), "Step 2 - Start joining");

    // Hints, and disabled buttons that look like enabled ones.
    const QList<QPair<QWidget*, QString>> hints = {{w.BtnDelItem, "Remove"}, {w.BtnMoveUp, "Move up"},
        {w.BtnMovedown, "Move down"}, {w.BtnHelp, "Help"}, {w.BtnPlay, "Play"}, {w.BtnPause, "Pause"},
        {w.BtnStop, "Stop"}, {w.BtnSound, "Mute"}, {w.BtnSoundx, "Not muted"}, {w.TrackBarA, "Volume"}};
    for (const auto& [control, hint] : hints)
        EXPECT_EQ(control->toolTip(), hint) << control->objectName().toStdString();
    // The disabled Play button uses the same picture as the normal one, so it looks enabled.
    EXPECT_EQ(w.BtnPlay->DisabledPicture().Single(), w.BtnPlay->NormalPicture().Single());

    QStringList menu;
    for (QAction* a : w.PopupMenuItems->actions())
        menu << (a->isSeparator() ? "-" : a->objectName() + "=" + a->text());
    EXPECT_EQ(menu, QStringList({"PM_Play=Play", "-", "PM_Moveup=Move up", "PM_Movedown=Move down", "-",
                        "PM_Remove=Remove"}));
    // Looked up with findChild, so these children must keep exactly these object names.
    for (const char* name : {"ImageBk", "LabelFormTop", "BtnSysMinSize", "BtnSysClose", "PanelLeftTop",
             "ScrollBoxList", "PanelLeftBottom", "PanelRightTop", "ImageSM", "PanelBtn", "PanelCutInfo",
             "ProgressBarTotal", "LabelNum", "LabelOutPutTitle", "LabelOutPut", "LabelSpeedTitle", "LabelSpeed",
             "BtnTaskPause", "BtnTaskCancel"})
        EXPECT_TRUE(w.findChild<QObject*>(name)) << name;
}

TEST_F(JoinEditorTest, ChineseTitleIsTheJoinWindowsOwn)
{
    setLanguage("Chinese");
    TFrmFastJoin& w = make();
    w.show();
    // The join window's own title, never the cut window's.
    EXPECT_EQ(w.LabelTitle()->text(), QString::fromUtf8("Kliptor - 合并"));
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Kliptor - 合并"));
    EXPECT_EQ(w.font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(w.LabelStep1->text(), QString::fromUtf8("第一步 - 打开视频文件"));
}

TEST_F(JoinEditorTest, OpenAddsTheChosenFilesInOrderAndSkipsWhatCannotBeProbed)
{
    const QString a = media("a.mp4", 640, 360, 1'000'000);
    const QString b = media("b.mkv", 320, 240, 2'500'000);
    const QString c = media("c.mov", 1280, 720, 500'000);
    QFile::copy(a, dir.filePath("broken.avi")); // exists, but the probe does not know it
    ASSERT_TRUE(core::OptionsFile().WriteEditor(core::EditorKind::Join, {dir.path() + "/out/", "_x", dir.path() + "/"}));
    // broken.avi exists but is unknown to the probe, so it is skipped without a message box. The
    // remaining files keep the dialog's order: b, a, c.
    dialogs.FileAnswers = {{b, dir.filePath("broken.avi"), a, c}};

    TFrmFastJoin& w = make();
    w.show();
    w.BtnOpen->click();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_TRUE(dialogs.Calls[0].Multiple);
    // The dialog starts in the open path read from the saved options.
    EXPECT_EQ(dialogs.Calls[0].StartFolder, dir.path() + "/");
    EXPECT_TRUE(dialogs.Calls[0].Filters.join(' ').contains("*.mp4"));
    EXPECT_TRUE(boxes.Calls.isEmpty());
    EXPECT_EQ(order(), QStringList({"b", "a", "c"}));
    EXPECT_TRUE(w.JoinFormatRegistered);
    // The list panel is 86 pixels tall per row.
    EXPECT_EQ(w.PanelList->height(), 3 * 86);
    EXPECT_EQ(w.LabelItems->text(), "The list has 3 Items. Total duration 00:00:04.005 , Double-click to play");

    ASSERT_EQ(w.Rows().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const TFrmFastJoin::Row& row = w.Rows()[i];
        // Each row panel is 80 high with a 6-pixel gap, so row i starts at y = i * 86 + 6. Its Tag
        // is the 1-based row number.
        EXPECT_EQ(row.Panel->geometry(), QRect(6, i * 86 + 6, 334, 80));
        EXPECT_EQ(row.Panel->property("Tag").toInt(), i + 1);
        EXPECT_EQ(row.Thumbnail->geometry(), QRect(6, 6, 68, 68));
        EXPECT_EQ(row.NumberLabel->pos(), QPoint(8, 8));
        EXPECT_EQ(row.NumberLabel->text(), QString::number(i + 1));
        EXPECT_EQ(row.FileLabel->pos(), QPoint(80, 12));
        EXPECT_EQ(row.InfoLabel->pos(), QPoint(80, 30));
    }
    EXPECT_EQ(w.Rows()[0].FileLabel->text(), "File: b.mkv");
    EXPECT_EQ(w.Rows()[0].InfoLabel->text(), "Length: 00:00:02.505\nSize: 320x240");

    // The options are written back as read.
    w.close();
    const core::EditorOptions saved = core::OptionsFile().ReadEditor(core::EditorKind::Join);
    EXPECT_EQ(saved.OutputFolder, dir.path() + "/out/");
    EXPECT_EQ(saved.FileNameAddition, "_x");
    EXPECT_EQ(saved.OpenPath, dir.path() + "/");
}

// Pictures shrink to fit the 68 x 68 box, keeping their aspect ratio, and are centred on black;
// small ones keep their size. For 1920 x 800: 800 * 68 / 1920 = 28 rows, placed at (68 - 28) / 2 =
// 20. 40 x 30 is not enlarged and lands at (14, 19).
TEST_F(JoinEditorTest, ThumbnailsShrinkIntoTheBoxAndStayCentred)
{
    struct Case {
        int w, h;
        QRect picture; // where the first frame lands in the 68 x 68 thumbnail
    };
    const Case cases[] = {
        {1920, 800, QRect(0, 20, 68, 28)},
        {40, 30, QRect(14, 19, 40, 30)},
        {800, 1920, QRect(20, 0, 28, 68)},
    };
    QStringList files;
    for (const Case& c : cases)
        files << media(QString("f%1x%2.mp4").arg(c.w).arg(c.h), c.w, c.h, 1'000'000);
    TFrmFastJoin& w = withFiles(files);
    for (int i = 0; i < 3; ++i) {
        const QImage thumb = w.Rows()[i].Thumbnail->pixmap().toImage();
        ASSERT_EQ(thumb.size(), QSize(68, 68));
        // The union of every non-black pixel gives the bounds of the drawn picture.
        QRect drawn;
        for (int y = 0; y < 68; ++y)
            for (int x = 0; x < 68; ++x)
                if (thumb.pixelColor(x, y) != QColor(Qt::black))
                    drawn |= QRect(x, y, 1, 1);
        EXPECT_EQ(drawn, cases[i].picture) << cases[i].w << "x" << cases[i].h;
    }
}

TEST_F(JoinEditorTest, PreviewShowsTimesOrBytesAndSeeksInTheSameUnit)
{
    const QString a = media("a.mp4", 640, 360, 83'500'000);
    TFrmFastJoin& w = withFiles({a});
    w.PlayItem(0);
    EXPECT_EQ(player.log.last(), "Open " + a);
    EXPECT_TRUE(w.Items().Item(0).Playing);

    // Opening with a duration selects time mode. It hides PanelSM, enables the controls, starts
    // playback and applies the volume for slider position 64.
    player.Opened(83'500'000);
    EXPECT_FALSE(w.ByteMode);
    EXPECT_FALSE(w.PanelSM->isVisible());
    EXPECT_EQ(w.LabelVideoLenInfo->text(), "00:00:00:000 / 00:01:23.505");
    EXPECT_EQ(w.LabelFileName->text(), a);
    EXPECT_TRUE(playerControlsEnabled(w, true));
    EXPECT_TRUE(w.BtnPause->isVisible());
    EXPECT_EQ(player.volume, core::VolumeFromSlider(64));
    EXPECT_FALSE(player.mute);

    // A file without duration: byte offsets, grouped by three digits.
    player.size = 1'234'567;
    // A duration of -1 switches to byte mode, and the length becomes the player's file size.
    player.Opened(-1);
    EXPECT_TRUE(w.ByteMode);
    EXPECT_EQ(w.PreviewLength, 1'234'567);
    EXPECT_EQ(w.LabelVideoLenInfo->text(), "000 / 001,234,567");
    player.Position(-1, 617'283);
    EXPECT_EQ(w.LabelVideoLenInfo->text(), "617,283 / 001,234,567");
    EXPECT_EQ(w.TrackBarPos->Position(), 249); // 500 * 617283 / 1234567, truncated
    // Reports without any position, and reports while nothing is open, change nothing.
    player.Position(-1, -1);
    EXPECT_EQ(w.LabelVideoLenInfo->text(), "617,283 / 001,234,567");

    // Releasing the bar seeks by bytes; the pixel rules and ties to even.
    struct Case {
        int x;
        int position;
        std::int64_t target;
    };
    // The cases show a usable track of 488 pixels starting at x = 8. Position = round((x - 8) *
    // 500 / 488), ties to even, and clamped to 0..500; target = round(position * length / 500).
    // For x = 69: 61 * 500 / 488 = 62.5, which rounds to 62, and 62 * 1234567 / 500 = 153086.3,
    // which gives 153086.
    ASSERT_EQ(w.TrackBarPos->width(), 504);
    const Case cases[] = {
        {3, 0, 0},
        {8, 0, 0},
        {69, 62, 153'086},   // 62.5 -> 62
        {191, 188, 464'197}, // 187.5 -> 188
        {252, 250, 617'284}, // 617283.5 -> 617284
        {496, 500, 1'234'567},
        {502, 500, 1'234'567},
    };
    for (const Case& c : cases) {
        player.log.clear();
        QTest::mousePress(w.TrackBarPos, Qt::LeftButton, {}, QPoint(c.x, 12));
        QTest::mouseRelease(w.TrackBarPos, Qt::LeftButton, {}, QPoint(c.x, 12));
        EXPECT_EQ(w.TrackBarPos->Position(), c.position) << "x = " << c.x;
        EXPECT_EQ(player.log, QStringList({QString("Seek 2 %1").arg(c.target)})) << "x = " << c.x;
        // The bar's Tag goes back to 0 on release, so it follows playback again.
        EXPECT_EQ(w.TrackBarPos->property("Tag").toInt(), 0);
    }

    // Back to a timed file: time seeks.
    player.Opened(10'000'000);
    player.log.clear();
    QTest::mousePress(w.TrackBarPos, Qt::LeftButton, {}, QPoint(252, 12));
    QTest::mouseRelease(w.TrackBarPos, Qt::LeftButton, {}, QPoint(252, 12));
    EXPECT_EQ(player.log, QStringList({"Seek 0 5000000"}));
}

TEST_F(JoinEditorTest, HeldBarStopsFollowingPlaybackUntilReleased)
{
    TFrmFastJoin& w = withFiles({media("a.mp4", 640, 360, 10'000'000)});
    w.PlayItem(0);
    player.Opened(10'000'000);
    player.Position(2'000'000, 100);
    EXPECT_EQ(w.TrackBarPos->Position(), 100);

    // The press is at x = 8 + 366, which gives position 375 and Tag 1. While the bar is held,
    // reports update the label but not the bar.
    QTest::mousePress(w.TrackBarPos, Qt::LeftButton, {}, QPoint(8 + 488 * 3 / 4, 12));
    EXPECT_EQ(w.TrackBarPos->property("Tag").toInt(), 1);
    const int held = w.TrackBarPos->Position();
    player.Position(4'000'000, 200);
    EXPECT_EQ(w.LabelVideoLenInfo->text(), "00:00:04.005 / 00:00:10.005");
    EXPECT_EQ(w.TrackBarPos->Position(), held);
    // Another button neither holds nor seeks.
    player.log.clear();
    QTest::mouseRelease(w.TrackBarPos, Qt::RightButton, {}, QPoint(20, 12));
    EXPECT_TRUE(player.log.isEmpty());

    QTest::mouseRelease(w.TrackBarPos, Qt::LeftButton, {}, QPoint(8 + 488 * 3 / 4, 12));
    // Release seeks to 375 / 500 of 10 s. The following report moves the bar by time alone: 7.5 /
    // 10 * 500 = 375, and the byte value 300 is ignored.
    EXPECT_EQ(player.log, QStringList({"Seek 0 7500000"}));
    player.Position(7'500'000, 300);
    EXPECT_EQ(w.TrackBarPos->Position(), 375);
}

TEST_F(JoinEditorTest, PlayAfterTheEndRestartsAndPauseResumesInPlace)
{
    TFrmFastJoin& w = withFiles({media("a.mp4", 640, 360, 10'000'000)});
    w.PlayItem(0);
    player.Opened(10'000'000);
    EXPECT_FALSE(player.paused);

    // At the end the player tag becomes -1 and playback pauses. Play then seeks to 0 before
    // unpausing.
    player.Ended();
    EXPECT_EQ(w.PlayerTag(), -1);
    EXPECT_TRUE(player.paused);
    EXPECT_TRUE(w.BtnPlay->isVisible());
    player.log.clear();
    w.BtnPlay->click();
    EXPECT_EQ(player.log, QStringList({"Seek 0 0", "TogglePause"}));
    EXPECT_TRUE(w.BtnPause->isVisible());

    player.Position(5'000'000, 10);
    // A position report puts the tag back to 0, after which Pause and Play only toggle.
    EXPECT_EQ(w.PlayerTag(), 0);
    player.log.clear();
    w.BtnPause->click();
    w.BtnPlay->click();
    EXPECT_EQ(player.log, QStringList({"TogglePause", "TogglePause"}));
    EXPECT_FALSE(player.paused);

    w.BtnStop->click();
    EXPECT_EQ(player.log.last(), "Close");
    EXPECT_TRUE(w.PanelSM->isVisible());
    EXPECT_TRUE(playerControlsEnabled(w, false));
}

TEST_F(JoinEditorTest, MuteAndTheVolumeBar)
{
    TFrmFastJoin& w = withFiles({media("a.mp4", 640, 360, 10'000'000)});
    w.PlayItem(0);
    player.Opened(10'000'000);
    w.BtnSound->click();
    EXPECT_TRUE(player.mute);
    EXPECT_TRUE(w.BtnSoundx->isVisible());
    EXPECT_FALSE(w.BtnSound->isVisible());
    w.BtnSoundx->click();
    EXPECT_FALSE(player.mute);
    EXPECT_TRUE(w.BtnSound->isVisible());

    // Moving the volume while muted unmutes; a file opened while muted stays muted.
    w.BtnSound->click();
    player.Opened(10'000'000);
    EXPECT_TRUE(player.mute);
    w.TrackBarA->SetPosition(100);
    EXPECT_FALSE(player.mute);
    EXPECT_EQ(player.volume, core::VolumeFromSlider(100));
    EXPECT_TRUE(w.BtnSound->isVisible());
    EXPECT_FALSE(w.BtnSoundx->isVisible());
}

TEST_F(JoinEditorTest, PlayingADeletedOrFailingFileLeavesThePreviewReset)
{
    const QString a = media("a.mp4", 640, 360, 10'000'000);
    const QString b = media("b.mp4", 640, 360, 20'000'000);
    TFrmFastJoin& w = withFiles({a, b});
    w.PlayItem(0);
    player.Opened(10'000'000);
    ASSERT_TRUE(QFile::remove(b));

    player.log.clear();
    // The file has been deleted, so the current preview is paused and closed and reset without any
    // message. An index past the end changes nothing further.
    w.PlayItem(1);
    EXPECT_EQ(player.log, QStringList({"Pause", "Close"}));
    EXPECT_EQ(w.PreviewLength, 0);
    EXPECT_EQ(w.LabelFileName->text(), "N/A");
    EXPECT_EQ(w.LabelVideoLenInfo->text(), "00:00:00:000 / 00:00:00:000");
    EXPECT_TRUE(playerControlsEnabled(w, false));
    EXPECT_FALSE(w.Items().Item(1).Playing);
    EXPECT_TRUE(boxes.Calls.isEmpty());
    w.PlayItem(2); // outside the list
    EXPECT_EQ(player.log.size(), 2);

    w.PlayItem(0);
    // A failed open shows the splash panel again and exactly one error box.
    player.OpenFailed();
    EXPECT_TRUE(w.PanelSM->isVisible());
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Error);
    EXPECT_EQ(boxes.Calls[0].Text, "Can not open the file.");
}

TEST_F(JoinEditorTest, RemovingThePlayingEntryClosesThePreview)
{
    TFrmFastJoin& w = withFiles({media("a.mp4", 640, 360, 1'000'000), media("b.mp4", 640, 360, 1'000'000),
        media("c.mp4", 640, 360, 1'000'000)});
    w.PlayItem(1);
    player.Opened(1'000'000);
    // One confirmation for each of the two removals. Removing an entry that is not playing leaves
    // the preview open and renumbers the rows.
    boxes.Answers = {true, true};
    w.Items().ClickItem(0, Qt::LeftButton, false, false);
    w.BtnDelItem->click();
    EXPECT_EQ(player.file, w.Items().Item(0).FileName); // another entry: still playing
    EXPECT_EQ(order(), QStringList({"b", "c"}));
    EXPECT_EQ(w.Rows()[0].NumberLabel->text(), "1");
    EXPECT_EQ(w.Rows()[1].Panel->y(), 86 + 6);

    w.Items().ClickItem(0, Qt::LeftButton, false, false);
    w.BtnDelItem->click();
    EXPECT_EQ(player.log.last(), "Close");
    EXPECT_TRUE(w.PanelSM->isVisible());
    EXPECT_EQ(w.LabelFileName->text(), "N/A");
    EXPECT_EQ(w.Rows().size(), 1);
}

TEST_F(JoinEditorTest, MouseOnTheRowsSelectsPlaysAndOpensThePopup)
{
    TFrmFastJoin& w = withFiles({media("a.mp4", 640, 360, 1'000'000), media("b.mp4", 640, 360, 1'000'000),
        media("c.mp4", 640, 360, 1'000'000), media("d.mp4", 640, 360, 1'000'000)});
    // Any control of a row stands for its entry.
    QTest::mouseClick(w.Rows()[1].FileLabel, Qt::LeftButton);
    EXPECT_EQ(selection(), QStringList({"b"}));
    EXPECT_EQ(w.Rows()[1].Panel->palette().color(QPalette::Window), QColor(175, 196, 216));
    EXPECT_EQ(w.Rows()[0].Panel->palette().color(QPalette::Window), QColor(219, 228, 237));
    // Shift extends the selection from the last clicked entry, b, to d. Ctrl then adds a.
    QTest::mouseClick(w.Rows()[3].Thumbnail, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(selection(), QStringList({"b", "c", "d"}));
    QTest::mouseClick(w.Rows()[0].NumberLabel, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(selection(), QStringList({"a", "b", "c", "d"}));
    // Any child of a row maps to that row's index; a control outside the rows gives -1.
    EXPECT_EQ(w.IndexOfControl(w.Rows()[2].InfoLabel), 2);
    EXPECT_EQ(w.IndexOfControl(w.PanelList), -1);

    QTest::mouseDClick(w.Rows()[2].Panel, Qt::LeftButton);
    EXPECT_EQ(player.log.last(), "Open " + w.Items().Item(2).FileName);

    // Right click: the popup for that entry; its Move up takes the selection.
    QTest::mouseClick(w.Rows()[3].Panel, Qt::LeftButton);
    QTest::mouseClick(w.Rows()[3].InfoLabel, Qt::RightButton);
    EXPECT_EQ(w.PopupIndex(), 3);
    EXPECT_TRUE(w.PopupMenuItems->isVisible());
    // The menu is hidden before its actions are triggered. Move up acts on the selected entry d,
    // and the selected colour follows it to row 2.
    w.PopupMenuItems->hide();
    w.PM_Moveup->trigger();
    EXPECT_EQ(order(), QStringList({"a", "b", "d", "c"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.Rows()[i].Panel->y(), i * 86 + 6);
        EXPECT_EQ(w.Rows()[i].NumberLabel->text(), QString::number(i + 1));
        EXPECT_EQ(w.Rows()[i].FileLabel->text(), "File: " + QFileInfo(w.Items().Item(i).FileName).fileName());
    }
    EXPECT_EQ(w.Rows()[2].Panel->palette().color(QPalette::Window), QColor(175, 196, 216));
    w.PM_Movedown->trigger();
    EXPECT_EQ(order(), QStringList({"a", "b", "c", "d"}));
    w.PM_Play->trigger();
    EXPECT_EQ(player.log.last(), "Open " + w.Items().Item(3).FileName);
}

TEST_F(JoinEditorTest, KeysWorkWhileTheirButtonsDo)
{
    const QString e = media("e.mp4", 640, 360, 1'000'000);
    TFrmFastJoin& w = withFiles({media("a.mp4", 640, 360, 1'000'000), media("b.mp4", 640, 360, 1'000'000),
        media("c.mp4", 640, 360, 1'000'000)});
    // Nothing open: Space and M do nothing.
    QTest::keyClick(&w, Qt::Key_Space);
    QTest::keyClick(&w, Qt::Key_M);
    EXPECT_TRUE(player.log.isEmpty());

    w.Items().ClickItem(2, Qt::LeftButton, false, false);
    QTest::keyClick(&w, Qt::Key_Return);
    EXPECT_EQ(player.log.last(), "Open " + w.Items().Item(2).FileName);
    player.Opened(1'000'000);
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_TRUE(player.paused);
    EXPECT_TRUE(w.BtnPlay->isVisible());
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_FALSE(player.paused);
    QTest::keyClick(&w, Qt::Key_M);
    EXPECT_TRUE(player.mute);
    QTest::keyClick(&w, Qt::Key_M);
    EXPECT_FALSE(player.mute);

    QTest::keyClick(&w, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(order(), QStringList({"a", "c", "b"}));
    QTest::keyClick(&w, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(order(), QStringList({"c", "a", "b"}));
    QTest::keyClick(&w, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(order(), QStringList({"a", "c", "b"}));

    boxes.Answers = {true};
    QTest::keyClick(&w, Qt::Key_Delete);
    EXPECT_EQ(order(), QStringList({"a", "b"}));

    dialogs.FileAnswers = {{e}};
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(order(), QStringList({"a", "b", "e"}));

    // Ctrl+Return joins; while the job is on screen the editing keys rest.
    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(query.shown, 1);
    // While busy, the same keys change nothing: no second query, and no further dialog call.
    ASSERT_TRUE(w.Busy());
    w.Items().ClickItem(0, Qt::LeftButton, false, false);
    const QStringList before = order();
    QTest::keyClick(&w, Qt::Key_Delete);
    QTest::keyClick(&w, Qt::Key_Up, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(order(), before);
    EXPECT_EQ(query.shown, 1);
    EXPECT_EQ(dialogs.Calls.size(), 1);
}

TEST_F(JoinEditorTest, DroppedFilesAreAddedAsTheOpenDialogWould)
{
    const QString a = media("a.mp4", 640, 360, 1'000'000);
    const QString b = media("b.mp4", 640, 360, 1'000'000);
    TFrmFastJoin& w = make();
    w.show();
    QMimeData data;
    // The folder in the drop is skipped, and the files keep the order they were dropped in.
    data.setUrls({QUrl::fromLocalFile(b), QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(a)});
    QDragEnterEvent enter(QPoint(100, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(QPoint(120, 220), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(100, 200), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &drop);
    // Lets any work posted during the drop run before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(order(), QStringList({"b", "a"}));
    EXPECT_TRUE(w.JoinFormatRegistered);

    // A folder alone is nothing to add.
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(dir.path())});
    QDragEnterEvent refused(QPoint(100, 200), Qt::CopyAction, &folder, Qt::LeftButton, {});
    // Ignored first, so isAccepted shows whether the handler accepted the event.
    refused.ignore();
    QApplication::sendEvent(&w, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(JoinEditorTest, AJobLocksTheWindowAndClosingWaitsForItsPanel)
{
    TFrmFastJoin& w = withFiles({media("a.mp4", 640, 360, 1'000'000), media("b.mp4", 320, 240, 1'000'000)});
    w.PlayItem(0);
    player.Opened(1'000'000);
    player.log.clear();
    w.BtnJoin->click();
    ASSERT_TRUE(w.Busy());
    EXPECT_EQ(player.log, QStringList({"Pause"}));
    EXPECT_TRUE(w.PanelProcess->isVisible());
    // Starting the job pauses the preview and centres PanelProcess in the window: (889 - 400) / 2
    // = 244 and (521 - 120) / 2 = 200.
    EXPECT_EQ(w.PanelProcess->pos(), QPoint((889 - 400) / 2, (521 - 120) / 2));
    EXPECT_TRUE(playerControlsEnabled(w, false));
    for (QWidget* b : std::initializer_list<QWidget*>{w.BtnOpen, w.BtnJoin, w.BtnDelItem, w.BtnMoveUp,
             w.BtnMovedown, w.BtnHelp})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Clicks on entries do nothing.
    QTest::mouseClick(w.Rows()[1].Panel, Qt::LeftButton);
    EXPECT_TRUE(selection().isEmpty());

    // Closing is refused while the job runs.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());

    // Task 0 ends first, then index -1 ends the whole run. The cancel button then acts as Ok and
    // unlocks the window.
    encoder.Terminate({0, true, false, {}});
    encoder.Terminate({-1, true, false, {}});
    w.PanelProcess->BtnTaskCancel()->click(); // Ok
    EXPECT_FALSE(w.Busy());
    EXPECT_TRUE(playerControlsEnabled(w, true));
    EXPECT_TRUE(w.BtnOpen->isEnabled());
    EXPECT_TRUE(w.close());
    // Closing stops the encoder with a wait and releases the player. The saved output folder is
    // the query's folder.
    EXPECT_TRUE(encoder.log.contains("Stop wait"));
    EXPECT_EQ(player.log.last(), "Close release");
    EXPECT_EQ(core::OptionsFile().ReadEditor(core::EditorKind::Join).OutputFolder, dir.path() + "/");
}

TEST_F(JoinEditorTest, HelpOpensTheGuideOfTheLanguage)
{
    for (const QString& language : {QString("English"), QString("Chinese")}) {
        setLanguage(language);
        shell.Calls.clear();
        make().BtnHelp->click();
        ASSERT_EQ(shell.Calls.size(), 1);
        EXPECT_EQ(shell.Calls[0].What, platform::FakeShell::Action::OpenUrl);
        // The guide is opened as a file URL whose local path is the guide for the current
        // language.
        EXPECT_EQ(QUrl(shell.Calls[0].Target).toLocalFile(), core::UserGuidePath(language));
    }
    EXPECT_NE(core::UserGuidePath("Chinese"), core::UserGuidePath("English"));
}

// The options dialog is a child of the editor and held by its query: it
// must go exactly once, before the window's other children.
TEST_F(JoinEditorTest, OptionsDialogIsDestroyedOnceBeforeTheChildren)
{
    // Whether the window is closed first or not, the dialog is destroyed exactly once, and before
    // PanelList. Closing alone destroys it, and the query then reports no dialog.
    for (bool closeFirst : {false, true}) {
        TFrmFastJoin::Services s{boxes, dialogs, shell};
        s.Player = &player;
        s.Probe = &probe;
        auto w = std::make_unique<TFrmFastJoin>(s);
        ASSERT_NE(w->OptionsQuery(), nullptr);
        QStringList gone;
        QObject::connect(&w->OptionsQuery()->Dialog(), &QObject::destroyed, [&] { gone << "dialog"; });
        QObject::connect(w->PanelList, &QObject::destroyed, [&] { gone << "children"; });
        if (closeFirst) {
            w->show();
            ASSERT_TRUE(w->close());
            EXPECT_EQ(gone, QStringList({"dialog"}));
            EXPECT_FALSE(w->OptionsQuery()->HasDialog());
        }
        w.reset();
        EXPECT_EQ(gone, QStringList({"dialog", "children"})) << "closed first: " << closeFirst;
    }

    // The holder outliving the parent that deleted the dialog.
    joinui_test::RecordingShell rshell;
    joinui_test::ScriptedBrowser browser;
    auto parent = std::make_unique<QWidget>();
    join::TJoinOptionsQuery q(boxes, rshell, browser, parent.get());
    int destroyed = 0;
    QObject::connect(&q.Dialog(), &QObject::destroyed, [&] { ++destroyed; });
    // Deleting the parent destroys the dialog once. The query notices, so the later DestroyDialog
    // does not destroy it a second time.
    parent.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(q.HasDialog());
    q.DestroyDialog();
    EXPECT_EQ(destroyed, 1);
}

// The window on the media engine itself: the probe decoder draws the first
// frames, the player opens a file without duration in byte mode.
TEST_F(JoinEditorTest, RealEngineDrawsThumbnailsAndPlaysByBytes)
{
    const QString white = testsupport::fixture("join_white_640x480_25fps_2s.mp4");
    const QString portrait = testsupport::fixture("join_white_portrait_360x640_25fps_2s_noaudio.mp4");
    const QString noDuration = testsupport::fixture("h264_raw_320x240_25fps_2s.h264");
    auto w = std::make_unique<TFrmFastJoin>(boxes, dialogs, shell);
    w->show();
    // The file that is not media is refused and returned; the other three become entries.
    EXPECT_EQ(w->OpenVideoFiles({white, portrait, noDuration, testsupport::fixture("not_media.mp4")}),
        QStringList({testsupport::fixture("not_media.mp4")}));
    ASSERT_EQ(w->Rows().size(), 3);
    EXPECT_EQ(w->Items().Item(1).Width, 360);
    EXPECT_EQ(w->Items().Item(2).Duration, -1);
    const QImage landscape = w->Rows()[0].Thumbnail->pixmap().toImage();
    // 640 x 480 becomes 68 x 51, placed at (68 - 51) / 2 = 8 from the top, so row 12 is white and
    // row 3 is black.
    EXPECT_GT(qGray(landscape.pixel(34, 12)), 200);   // 68 x 51 from the top 8
    EXPECT_EQ(qGray(landscape.pixel(34, 3)), 0);
    const QImage upright = w->Rows()[1].Thumbnail->pixmap().toImage();
    // 360 x 640 becomes 38 x 68, placed 15 from the left, so column 34 is white and column 5 is
    // black.
    EXPECT_GT(qGray(upright.pixel(34, 34)), 200);     // 38 x 68 from the left 15
    EXPECT_EQ(qGray(upright.pixel(5, 34)), 0);

    w->PlayItem(2);
    // Waits up to 10 s for the player to report the opened file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->LabelFileName->text() == noDuration; }, 10000));
    EXPECT_TRUE(w->ByteMode);
    EXPECT_EQ(w->PreviewLength, QFileInfo(noDuration).size());
    EXPECT_TRUE(w->LabelVideoLenInfo->text().endsWith(core::FormatGrouped(QFileInfo(noDuration).size())));
    EXPECT_TRUE(w->BtnStop->isEnabled());
    EXPECT_TRUE(boxes.Calls.isEmpty());
    EXPECT_TRUE(w->close());
}

// Closing while the list grows (Open processes messages between files)
// waits until no file is being added, drops the rest and then closes.
TEST_F(JoinEditorTest, ClosingWhileFilesAreAddedWaitsThenDropsTheRest)
{
    const QStringList files = {media("a.mp4", 640, 360, 1'000'000), media("b.mp4", 640, 360, 1'000'000),
        media("c.mp4", 640, 360, 1'000'000)};
    TFrmFastJoin& w = make();
    w.show();
    bool refusedMeanwhile = false;
    int hiddenAt = -1;
    QObject::connect(&w, &ui::SkinnedWindow::Hidden, [&] { hiddenAt = w.Items().Count(); });
    // Fires while OpenVideoFiles processes messages between files. That close is refused, the
    // remaining files are dropped, and the window hides once adding stops.
    QTimer::singleShot(0, &w, [&] { refusedMeanwhile = !w.close() && w.isVisible(); });
    EXPECT_TRUE(w.OpenVideoFiles(files).isEmpty());
    EXPECT_TRUE(refusedMeanwhile);
    EXPECT_FALSE(w.isVisible());
    // The count at hiding equals the final count, so nothing was added after the window hid.
    EXPECT_EQ(hiddenAt, w.Items().Count());
    EXPECT_LT(w.Items().Count(), 3);
    EXPECT_EQ(player.log.last(), "Close release");
}

TEST_F(JoinEditorTest, SelectingAnEntryScrollsItIntoView)
{
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files << media(QString("f%1.mp4").arg(i), 320, 240, 1'000'000);
    TFrmFastJoin& w = withFiles(files);
    QScrollBar* bar = w.ScrollBoxList->verticalScrollBar();
    const int visible = w.ScrollBoxList->viewport()->height();
    ASSERT_LT(visible, 6 * 86);
    w.Items().ClickItem(6, Qt::LeftButton, false, false);
    // Row 6 spans 516 to 602, so the view scrolls until the row's bottom meets the bottom of the
    // viewport.
    EXPECT_EQ(bar->value(), 6 * 86 - visible + 86);
    w.Items().ClickItem(1, Qt::LeftButton, false, false);
    // Row 1 lies above the view, so its top, 86, becomes the top of the view. Row 2 is already in
    // view, so the scroll position stays.
    EXPECT_EQ(bar->value(), 86);
    w.Items().ClickItem(2, Qt::LeftButton, false, false);
    EXPECT_EQ(bar->value(), 86);
}
