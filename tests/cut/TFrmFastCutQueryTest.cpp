/*
 * Tests the cut options dialog through its host, with faked message boxes, file and folder pickers
 * and shell, and with the application folder moved to a scratch directory so saved choices land in
 * its own Options.ini. Tests feed PrepareForSource a container format name, frame size and rate
 * and an output folder, then read the controls and CollectSettings, which reflects the live
 * Settings. BtnOkClick checks and normalises the folder and saves the cut mode. Modal runs through
 * ShowCutOptions are answered by a zero-delay timer that clicks a named button once the modal loop
 * is running.
 */
#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "platform/IniFile.h"
#include "ui/core/TFrmMyEncode.h"
#include "ui/cut/TFrmFastCutQuery.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using cut::TFrmFastCutQuery;

namespace {

// The container format name passed for MP4 sources; with it the dialog offers fast cut and shows
// the MP4 entries checked below.
const QString Mp4Format = "mov,mp4,m4a,3gp,3g2,mj2";

// Options.ini of the dialogs under test lives in a folder of its own.
struct OwnAppFolder {
    QTemporaryDir appDir;
    // Moves the application folder to the scratch directory for the fixture's lifetime and back to
    // empty afterwards, so Options.ini is resolved inside it.
    OwnAppFolder() { core::SetAppFolder(appDir.path()); }
    ~OwnAppFolder() { core::SetAppFolder({}); }
};

// Member order matters: app is built first so the host's dialog is created under the scratch
// folder, and q is bound to host.Dialog() only after host exists.
struct QueryFixture : ::testing::Test {
    OwnAppFolder app;
    QTemporaryDir dir;
    QString folder = dir.path();
    platform::FakeMessageBoxes boxes;
    platform::FakeFileDialogs dialogs;
    platform::FakeShell shell;
    cut::CutOptionsDialogHost host { boxes, dialogs, shell };
    TFrmFastCutQuery& q = host.Dialog();
};

// Clicks a button of the modal dialog once it is up.
void clickInModal(const QString& buttonName)
{
    // A zero-delay single shot fires only once control returns to an event loop, which here is the
    // modal loop started right after this call; an ASSERT failing inside the lambda only leaves
    // the lambda.
    QTimer::singleShot(0, [buttonName] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        auto* button = modal->findChild<QPushButton*>(buttonName);
        ASSERT_NE(button, nullptr);
        button->click();
    });
}

} // namespace

TEST_F(QueryFixture, EveryControlIsThereByName)
{
    EXPECT_EQ(q.objectName(), "FrmFastCutQuery");
    EXPECT_EQ(q.windowTitle(), "Cut");
    EXPECT_EQ(q.size(), QSize(364, 388));
    EXPECT_EQ(q.PanelButtom->size(), QSize(364, 388));
    for (const char* name : { "PanelButtom", "LabelFolder", "EditPath", "BtnOpen", "RBtnFastCut", "LabelFast",
             "RBtnSmartCut", "LabelSmart", "RBtnRecode", "LabelRecode", "LabelFormat", "EditFormat", "LabelVideo", "EditVideo", "LabelAudio",
             "EditAudio", "BtnSetting", "BtnOk", "BtnCancel" })
        EXPECT_NE(q.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_TRUE(q.RBtnFastCut->isChecked());
    EXPECT_FALSE(q.BtnSetting->isEnabled());
    EXPECT_FALSE(q.EditFormat->isEnabled());
    EXPECT_EQ(q.LastSourceWidth, 0);
}

TEST_F(QueryFixture, RealMediaCanOnlyBeRecoded)
{
    // A format of "rm" disables fast and smart cut together with their labels and forces
    // re-encoding, so the settings button is enabled.
    q.PrepareForSource("rm", 352, 288, 30, folder);
    EXPECT_FALSE(q.RBtnFastCut->isEnabled());
    EXPECT_FALSE(q.LabelFast->isEnabled());
    EXPECT_FALSE(q.RBtnSmartCut->isEnabled());
    EXPECT_FALSE(q.LabelSmart->isEnabled());
    EXPECT_TRUE(q.RBtnRecode->isChecked());
    EXPECT_TRUE(q.BtnSetting->isEnabled());
    EXPECT_FALSE(q.CollectSettings().FastCut);

    // Another format afterwards offers fast cut again.
    q.PrepareForSource(Mp4Format, 352, 288, 30, folder);
    EXPECT_TRUE(q.RBtnFastCut->isEnabled());
    EXPECT_TRUE(q.RBtnFastCut->isChecked());
    EXPECT_FALSE(q.BtnSetting->isEnabled());
}

TEST_F(QueryFixture, FirstPreparationFillsFolderAndSummaries)
{
    // The first preparation fills the folder field and the three summaries; the video bitrate, 947
    // for 640x480 at 25 fps, is derived by the dialog from the size and rate.
    q.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    EXPECT_EQ(q.EditPath->text(), folder);
    EXPECT_EQ(q.EditFormat->text(), "MP4 - MP4 Video");
    EXPECT_EQ(q.EditVideo->text(), "H.264 - 640x480 - 25fps - 947Kbps");
    EXPECT_EQ(q.EditAudio->text(), "MP3 - 64Kbps - 44100Hz - Stereo");

    const cut::CutOutputSettings s = q.CollectSettings();
    EXPECT_TRUE(s.FastCut);
    EXPECT_EQ(s.Extension, ".mp4");
    EXPECT_EQ(s.VideoEncoder, "libx264");
    EXPECT_EQ(s.VideoBitrate, "947");
    EXPECT_EQ(s.FrameRate, "25");
    EXPECT_EQ(s.FrameSize, "") << "the source's own size needs no scaling";
    EXPECT_EQ(s.AudioEncoder, "libmp3lame");
    EXPECT_EQ(s.AudioBitrate, "64");
    EXPECT_EQ(s.SampleRate, "44100");
    EXPECT_EQ(s.Channels, "2");

    // Editing Settings directly changes what CollectSettings returns, so CollectSettings reads
    // Settings each time instead of a copy taken at preparation.
    q.Settings.FrameSize = "320x240";
    EXPECT_EQ(q.CollectSettings().FrameSize, "320x240");

    // Later preparations leave the folder field alone.
    q.PrepareForSource(Mp4Format, 320, 240, 30, "/somewhere/else/");
    EXPECT_EQ(q.EditPath->text(), folder);
}

TEST_F(QueryFixture, SameSourceKeepsChoicesAnotherSourceResetsTheVideoSide)
{
    q.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    q.RBtnRecode->setChecked(true);
    EXPECT_TRUE(q.BtnSetting->isEnabled());
    q.Settings.Format = "AVI - AVI Movie";
    q.Settings.Extension = ".avi";
    q.Settings.VideoCodec = "XviD|libxvid";
    q.Settings.VideoBitrate = "2000";
    q.Settings.FrameRate = "10";
    q.Settings.FrameSize = "320x240";
    q.Settings.AudioCodec = "AC3|ac3";
    q.Settings.AudioBitrate = "128";
    q.RefreshSummaries();

    // The same format, size and rate again count as the same source: the recode choice and every
    // custom value survive.
    q.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    EXPECT_TRUE(q.RBtnRecode->isChecked());
    EXPECT_EQ(q.Settings.VideoBitrate, "2000");
    EXPECT_EQ(q.Settings.FrameSize, "320x240");

    // A new size and rate return the mode to fast cut and replace frame rate, size and bitrate
    // with the source's values, the bitrate recomputed for the chosen XviD codec and capped at
    // 3000; container, codecs and audio values stay.
    q.PrepareForSource(Mp4Format, 1280, 720, 30, folder);
    EXPECT_TRUE(q.RBtnFastCut->isChecked());
    EXPECT_FALSE(q.BtnSetting->isEnabled());
    EXPECT_EQ(q.Settings.FrameRate, "30");
    EXPECT_EQ(q.Settings.FrameSize, "1280x720");
    EXPECT_EQ(q.Settings.VideoBitrate, "3000"); // XviD: 4781, capped
    EXPECT_EQ(q.Settings.Format, "AVI - AVI Movie");
    EXPECT_EQ(q.Settings.VideoCodec, "XviD|libxvid");
    EXPECT_EQ(q.Settings.AudioCodec, "AC3|ac3");
    EXPECT_EQ(q.Settings.AudioBitrate, "128");
    EXPECT_EQ(q.EditFormat->text(), "AVI - AVI Movie");
}

TEST_F(QueryFixture, OkTrimsTheFolderAndAddsTheSeparator)
{
    q.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    // Spaces around the folder are trimmed on Ok, then a separator is appended both to the text
    // and to the collected OutputFolder.
    q.EditPath->setText("  " + folder + "  ");
    q.BtnOkClick();
    EXPECT_EQ(q.result(), QDialog::Accepted);
    EXPECT_EQ(q.EditPath->text(), folder + QDir::separator());
    EXPECT_EQ(q.CollectSettings().OutputFolder, folder + QDir::separator());
    EXPECT_TRUE(boxes.Calls.isEmpty());
}

TEST_F(QueryFixture, OkAndOpenRefuseAMissingFolder)
{
    q.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    // Both a blank path and a missing subfolder are refused; the result is reset to Rejected each
    // round so an earlier Accepted cannot hide a refusal. Each round raises one box from Ok and
    // one from Open, four in all.
    for (const QString& path : { QString("   "), folder + "/missing" }) {
        q.setResult(QDialog::Rejected);
        q.EditPath->setText(path);
        q.BtnOkClick();
        EXPECT_NE(q.result(), QDialog::Accepted) << path.toStdString();
        q.BtnOpenClick();
    }
    ASSERT_EQ(boxes.Calls.size(), 4);
    for (const auto& call : boxes.Calls) {
        EXPECT_EQ(call.Kind, platform::MessageKind::Information);
        EXPECT_EQ(call.Text, "Output folder does not exist.");
    }
    EXPECT_TRUE(shell.Calls.isEmpty());

    // Open trims too, and hands the shell the folder as typed, without an added separator.
    q.EditPath->setText(" " + folder);
    q.BtnOpenClick();
    ASSERT_EQ(shell.Calls.size(), 1);
    EXPECT_EQ(shell.Calls[0].Target, folder);
}

TEST_F(QueryFixture, FolderButtonTakesAnExistingChoice)
{
    QDir(folder).mkdir("sub");
    q.EditPath->setText(folder);
    // Consumed in order by the three clicks below: an existing subfolder is taken, while an empty
    // answer (cancel) and a path that does not exist leave the text alone.
    dialogs.FolderAnswers = { folder + "/sub", "", folder + "/nope" };
    q.EditPathButtonClick();
    EXPECT_EQ(q.EditPath->text(), folder + "/sub");
    EXPECT_EQ(dialogs.Calls[0].StartFolder, folder);
    q.EditPathButtonClick(); // cancelled
    EXPECT_EQ(q.EditPath->text(), folder + "/sub");
    q.EditPathButtonClick(); // not a folder
    EXPECT_EQ(q.EditPath->text(), folder + "/sub");
    // When the current text is no existing folder, the picker opens with an empty start folder.
    q.EditPath->setText("/no/such/folder");
    dialogs.FolderAnswers = { "" };
    q.EditPathButtonClick();
    EXPECT_EQ(dialogs.Calls.last().StartFolder, "");
    EXPECT_EQ(q.EditPath->text(), "/no/such/folder");
}

TEST_F(QueryFixture, ModalRunReturnsTheSettingsOnlyWhenConfirmed)
{
    QString out = folder;
    cut::CutOutputSettings s;
    // The click is queued before ShowCutOptions so it runs inside that call's modal loop;
    // cancelling returns false and leaves the folder argument unchanged.
    clickInModal("BtnCancel");
    EXPECT_FALSE(host.ShowCutOptions(Mp4Format, 640, 480, 25, out, s));
    EXPECT_EQ(out, folder);

    clickInModal("BtnOk");
    ASSERT_TRUE(host.ShowCutOptions(Mp4Format, 640, 480, 25, out, s));
    EXPECT_TRUE(s.FastCut);
    // Confirming writes the normalised folder, with its separator, back through the in-out
    // argument and into the settings.
    EXPECT_EQ(out, folder + QDir::separator());
    EXPECT_EQ(s.OutputFolder, out);
}

TEST_F(QueryFixture, DestroyingTheDialogDestroysTheEncodingSettingsDialog)
{
    q.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    q.RBtnRecode->setChecked(true);
    // Snapshot of the encoding settings; cancelling the encoding dialog must leave them equal to
    // it.
    const core::EncodingSettings before = q.Settings;
    QTimer::singleShot(0, [] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->objectName(), "FrmMyEncode");
        auto* cancel = modal->findChild<QPushButton*>("BtnCancel");
        ASSERT_NE(cancel, nullptr);
        cancel->click();
    });
    q.BtnSetting->click();
    EXPECT_EQ(q.Settings, before);
    // After the encoding dialog closes it still exists, reachable through
    // core::EncodingSettingsDialog, and it is gone once the host destroys the cut dialog.
    EXPECT_NE(core::EncodingSettingsDialog(), nullptr);
    host.Destroy();
    EXPECT_EQ(host.Existing(), nullptr);
    EXPECT_EQ(core::EncodingSettingsDialog(), nullptr);
}

TEST(FastCutQueryLanguage, TakesTheCurrentPackAndFont)
{
    platform::FakeMessageBoxes boxes;
    platform::FakeFileDialogs dialogs;
    platform::FakeShell shell;
    // The current language is saved here and restored at the end; the checks use EXPECT, which
    // does not leave the test, so the restore still runs when one fails.
    const QString saved = core::CurrentLanguage();
    core::CurrentLanguage() = "Chinese";
    {
        // Each dialog is built directly, outside the fixture, and takes the pack and font of the
        // language current at construction.
        TFrmFastCutQuery q(boxes, dialogs, shell);
        EXPECT_EQ(q.windowTitle(), QString::fromUtf8("剪切"));
        EXPECT_EQ(q.RBtnFastCut->text(), QString::fromUtf8("快速剪切"));
        EXPECT_EQ(q.RBtnSmartCut->text(), QString::fromUtf8("智能剪切"));
        EXPECT_EQ(q.LabelSmart->text(), QString::fromUtf8("起点精确到帧，第一个关键帧之后无画质损失。输出格式与原视频相同。"));
        EXPECT_EQ(q.font().family(), QString::fromUtf8("微软雅黑"));
        EXPECT_EQ(q.font().pointSize(), 9);
    }
    core::CurrentLanguage() = "English";
    {
        TFrmFastCutQuery q(boxes, dialogs, shell);
        EXPECT_EQ(q.windowTitle(), "Cut");
        EXPECT_EQ(q.font().family(), "Tahoma");
        EXPECT_EQ(q.RBtnSmartCut->text(), "Smart cut");
        EXPECT_TRUE(q.LabelSmart->text().startsWith("Exact start, no quality loss after the first keyframe."));
    }
    core::CurrentLanguage() = saved;
}

TEST_F(QueryFixture, SmartCutIsReturnedAndRememberedForTheNextEditor)
{
    // With the fixture's application folder, this path lies inside the scratch directory.
    const QString ini = core::OptionsPath();
    q.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    EXPECT_TRUE(q.RBtnFastCut->isChecked()) << "fast cut stays the default";
    q.RBtnSmartCut->setChecked(true);
    EXPECT_FALSE(q.BtnSetting->isEnabled());
    const cut::CutOutputSettings s = q.CollectSettings();
    EXPECT_FALSE(s.FastCut);
    EXPECT_TRUE(s.SmartCut);
    q.BtnOkClick();
    ASSERT_EQ(q.result(), QDialog::Accepted);
    // Ok saves the chosen mode in the CUT section under CutMode.
    EXPECT_EQ(platform::IniFile(ini).ReadString("CUT", "CutMode", {}), "Smart");

    // The next editor's dialog, and any new source, start from smart cut.
    host.Destroy();
    // A new dialog after Destroy starts from the saved mode.
    TFrmFastCutQuery& next = host.Dialog();
    next.PrepareForSource(Mp4Format, 1280, 720, 30, folder);
    EXPECT_TRUE(next.RBtnSmartCut->isChecked());
    // Re-encoding is remembered too, but a new source goes back to the copying choice.
    next.RBtnRecode->setChecked(true);
    next.BtnOkClick();
    EXPECT_EQ(platform::IniFile(ini).ReadString("CUT", "CutMode", {}), "Recode");
    // The saved mode is Recode, yet the new source gets smart cut, the last copying mode chosen.
    next.PrepareForSource(Mp4Format, 640, 480, 25, folder);
    EXPECT_TRUE(next.RBtnSmartCut->isChecked());
    next.RBtnFastCut->setChecked(true);
    next.BtnOkClick();
    EXPECT_EQ(platform::IniFile(ini).ReadString("CUT", "CutMode", {}), "Fast");
    host.Destroy();
    host.Dialog().PrepareForSource(Mp4Format, 640, 480, 25, folder);
    // Once Fast is saved, a fresh dialog starts in fast cut and reports no smart cut.
    EXPECT_TRUE(host.Dialog().RBtnFastCut->isChecked());
    EXPECT_FALSE(host.Dialog().CollectSettings().SmartCut);
}
