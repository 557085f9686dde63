// The join options dialog: what it proposes, its validation, the settings
// round trip and the real modal showing.
#include "doubles/JoinUiDoubles.h"

#include "core/EncodingSettings.h"
#include "core/LanguagePack.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "ui/core/TFrmMyEncode.h"
#include "ui/core/WindowLanguage.h"
#include "ui/join/TFrmFastJoinQuery.h"
#include "ui/join/TJoinOptionsQuery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace join;
using namespace joinui_test;

namespace {

struct QueryFixture : ::testing::Test {
    RecordingBoxes boxes;
    RecordingShell shell;
    ScriptedBrowser browser;
    QTemporaryDir dir;
    std::unique_ptr<TFrmFastJoinQuery> dlg;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dlg = std::make_unique<TFrmFastJoinQuery>(boxes, shell, browser);
    }
    QString Folder() const { return dir.path() + "/"; }
};

// Answers the next modal dialog by clicking the named button.
void ClickInModal(const char* button)
{
    // singleShot(0) queues the click until the modal dialog's own event loop is running. Callers
    // must therefore call this before the call that blocks, such as ShowJoinOptions or
    // BtnSettingClick.
    QTimer::singleShot(0, [button] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        // Buttons are looked up by objectName, so this helper depends on the names checked in
        // EveryControlIsNamed.
        auto* b = w->findChild<QPushButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr);
        b->click();
    });
}

} // namespace

// Names matter because language packs address captions by objectName, as
// ShippedPacksNameEveryCaption checks.
TEST_F(QueryFixture, EveryControlIsNamed)
{
    EXPECT_EQ(dlg->objectName(), "FrmFastJoinQuery");
    EXPECT_EQ(dlg->windowTitle(), "Join");
    const char* names[] = {"LabelName", "EditName", "LabelFolder", "EditPath", "BtnOpen", "RzSeparator4",
        "LabelFormat", "EditFormat", "LabelVideoInfo", "EditVideo", "LabelAudioInfo", "EditAudio",
        "BtnSetting", "RzSeparator3", "BtnOk", "BtnCancel"};
    for (const char* n : names)
        EXPECT_NE(dlg->findChild<QWidget*>(QLatin1String(n)), nullptr) << n;
    EXPECT_EQ(dlg->findChild<QLabel*>("LabelFolder")->text(), "Output folder");
    EXPECT_EQ(dlg->findChild<QPushButton*>("BtnSetting")->text(), "Encoding settings");
    // The three summaries cannot be typed into; only InitForSource and an accepted settings edit
    // rewrite them.
    EXPECT_TRUE(dlg->EditFormat->isReadOnly());
    EXPECT_TRUE(dlg->EditVideo->isReadOnly());
    EXPECT_TRUE(dlg->EditAudio->isReadOnly());
}

TEST_F(QueryFixture, FirstShowingProposesNameAndDefaults)
{
    // The arguments are source width, height and frame rate, then the proposed folder and the
    // proposed name.
    dlg->InitForSource(1280, 720, 30, Folder(), "trip_join");
    EXPECT_EQ(dlg->EditName->text(), "trip_join");
    EXPECT_EQ(dlg->EditPath->text(), Folder());
    EXPECT_EQ(dlg->EditFormat->text(), "MP4 - MP4 Video");
    EXPECT_EQ(dlg->EditVideo->text(), "H.264 - 1280x720 - 30fps - 3000Kbps");
    EXPECT_EQ(dlg->EditAudio->text(), "MP3 - 64Kbps - 44100Hz - Stereo");
    // Output takes the source size. FrameSize is empty because the chosen size equals the 1280x720
    // source, so no scaling is asked for.
    const JoinOutput out = dlg->Output(1280, 720);
    // The extension comes from the chosen format; EditName itself stays without it.
    EXPECT_EQ(out.Name, "trip_join.mp4");
    EXPECT_EQ(out.FrameSize, "");
    EXPECT_EQ(out.VideoEncoder, "libx264");
    EXPECT_EQ(out.VideoBitrate, "3000");
    EXPECT_EQ(out.FrameRate, "30");
    EXPECT_EQ(out.AudioEncoder, "libmp3lame");
    EXPECT_EQ(out.AudioBitrate, "64");
    EXPECT_EQ(out.SampleRate, "44100");
    EXPECT_EQ(out.Channels, "2");
    // The dialog keeps the source figures so that a later showing can tell whether the source is
    // the same.
    EXPECT_EQ(dlg->LastSourceWidth, 1280);
    EXPECT_EQ(dlg->LastSourceFrameRate, 30);
}

TEST_F(QueryFixture, LaterShowingsKeepTheUsersChoices)
{
    dlg->InitForSource(640, 480, 25, Folder(), "a_join");
    dlg->Settings.Format = "MKV - MKV Video";
    dlg->Settings.VideoCodec = "XviD|libxvid";
    dlg->Settings.AudioBitrate = "128";
    dlg->EditName->setText("mine");
    dlg->EditPath->setText("/somewhere/else");

    // Same source: nothing changes, the new suggestion is not used.
    dlg->InitForSource(640, 480, 25, "/other/", "b_join");
    EXPECT_EQ(dlg->EditName->text(), "mine");
    EXPECT_EQ(dlg->EditPath->text(), "/somewhere/else");
    EXPECT_EQ(dlg->Settings.Format, "MKV - MKV Video");

    // Another size: format, codecs and audio stay; rate, size and bitrate follow.
    dlg->InitForSource(1280, 720, 30, "/other/", "b_join");
    EXPECT_EQ(dlg->EditName->text(), "mine");
    EXPECT_EQ(dlg->Settings.Format, "MKV - MKV Video");
    EXPECT_EQ(dlg->Settings.VideoCodec, "XviD|libxvid");
    EXPECT_EQ(dlg->Settings.AudioBitrate, "128");
    // The rate follows the new source (30). The size is now written out as 1280x720, and the
    // bitrate is the value proposed for 1280x720 at 30fps in the first-showing test.
    EXPECT_EQ(dlg->Settings.FrameRate, "30");
    EXPECT_EQ(dlg->Settings.FrameSize, "1280x720");
    EXPECT_EQ(dlg->Settings.VideoBitrate, "3000");
    EXPECT_EQ(dlg->EditFormat->text(), "MKV - MKV Video");
    // The name is the user's "mine" plus the extension of the kept MKV format.
    EXPECT_EQ(dlg->Output(1280, 720).Name, "mine.mkv");
}

TEST_F(QueryFixture, OkValidation)
{
    dlg->InitForSource(640, 480, 25, Folder(), "clip_join");
    QFile existing(Folder() + "taken.mp4");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();

    // expectedBox carries the "info:" prefix that the recording double adds to what it logs.
    struct Case {
        QString path, name;
        QString expectedBox;   // empty: accepted
        QString pathAfter, nameAfter;
    };
    // The folder is checked before the name. A missing folder is only trimmed, with no slash
    // added. An existing folder is trimmed and given a trailing slash. The name is trimmed. In the
    // fourth case, folder + "taken" + ".mp4" exists, so the box names that full path.
    const Case cases[] = {
        {"", "x", "info:Output folder does not exist.", "", "x"},
        {"  " + dir.path() + "/nope  ", "x", "info:Output folder does not exist.", dir.path() + "/nope", "x"},
        {dir.path(), "   ", "info:Please fill in the file name.", Folder(), ""},
        {" " + dir.path() + " ", " taken ",
            "info:" + Folder() + "taken.mp4\n\r The file already exists, please rename.", Folder(), "taken"},
        {dir.path(), "  fresh ", "", Folder(), "fresh"},
    };
    for (const Case& c : cases) {
        boxes.log.clear();
        // The result is reset to Rejected for each case so that an Accepted left by an earlier
        // case cannot pass a rejecting one.
        dlg->setResult(QDialog::Rejected);
        dlg->EditPath->setText(c.path);
        dlg->EditName->setText(c.name);
        dlg->BtnOkClick();
        if (c.expectedBox.isEmpty()) {
            EXPECT_TRUE(boxes.log.isEmpty()) << boxes.log.join("|").toStdString();
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(boxes.log, QStringList{c.expectedBox});
            EXPECT_EQ(dlg->result(), QDialog::Rejected) << "the dialog stays open";
        }
        EXPECT_EQ(dlg->EditPath->text(), c.pathAfter);
        EXPECT_EQ(dlg->EditName->text(), c.nameAfter);
    }
}

TEST_F(QueryFixture, SettingsDialogAndFrameSizeRule)
{
    dlg->InitForSource(640, 480, 25, Folder(), "n");
    int calls = 0;
    // The callback stands in for the settings dialog. It gets the settings by reference and the
    // source width, height and rate, and returns true for OK and false for Cancel.
    dlg->SetEditSettings([&](core::EncodingSettings& s, int w, int h, int r) {
        ++calls;
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_EQ(r, 25);
        s.FrameSize = "800x600";
        s.Channels = "1";
        return calls == 1;   // OK the first time, Cancel the second
    });
    dlg->BtnSettingClick();
    // After an accepted edit, the summaries are rebuilt from the edited settings, which include
    // the new size and mono channels.
    EXPECT_EQ(dlg->EditVideo->text(), "H.264 - 800x600 - 25fps - 947Kbps");
    EXPECT_EQ(dlg->EditAudio->text(), "MP3 - 64Kbps - 44100Hz - Mono");
    // 800x600 differs from the 640x480 source, so it is passed on to the output.
    EXPECT_EQ(dlg->Output(640, 480).FrameSize, "800x600");

    dlg->Settings.FrameSize = "640x480";   // chosen equal to the source
    // A size equal to the source turns into an empty FrameSize, so no scaling is asked for.
    EXPECT_EQ(dlg->Output(640, 480).FrameSize, "");
    dlg->BtnSettingClick();                // cancelled: summaries not refreshed
    EXPECT_EQ(dlg->EditVideo->text(), "H.264 - 800x600 - 25fps - 947Kbps");
}

TEST_F(QueryFixture, OpenAndBrowseFolder)
{
    // Surrounding spaces are trimmed before the folder is handed to the shell.
    dlg->EditPath->setText(" " + dir.path() + " ");
    dlg->BtnOpenClick();
    EXPECT_EQ(shell.log, QStringList{"folder:" + dir.path()});
    dlg->EditPath->setText(dir.path() + "/missing");
    dlg->BtnOpenClick();
    // For a missing folder, an info box appears and the shell is not called.
    EXPECT_EQ(boxes.log, QStringList{"info:Output folder does not exist."});
    EXPECT_EQ(shell.log.size(), 1);

    // Cancelled browse from a missing folder: starts with none, leaves the edit.
    dlg->EditPathButtonClick();
    // The browser is started from an empty path when the edit names a missing folder.
    EXPECT_EQ(browser.starts.last(), "");
    EXPECT_EQ(dlg->EditPath->text(), dir.path() + "/missing");

    // A picked folder replaces the text, without its trailing separator.
    QDir(dir.path()).mkdir("sub");
    browser.pick = dir.path() + "/sub/";
    dlg->EditPathButtonClick();
    // The picked folder replaces the edit text with its trailing slash removed.
    EXPECT_EQ(dlg->EditPath->text(), dir.path() + "/sub");
    browser.pick.clear();
    dlg->EditPathButtonClick();   // cancelled from an existing folder: it stays
    EXPECT_EQ(browser.starts.last(), dir.path() + "/sub");
    EXPECT_EQ(dlg->EditPath->text(), dir.path() + "/sub");
    // BrowseForFolder is also called directly here, with "/" as the start and no pick in the
    // double.
    EXPECT_EQ(dlg->BrowseForFolder("/"), "/");
}

TEST_F(QueryFixture, ModalShowingReturnsChoicesOrLeavesThem)
{
    TJoinOptionsQuery query(boxes, shell, browser);
    QString folder = dir.path() + "/";
    QString name = "trip_join";
    JoinOutput out;
    out.Name = "untouched";

    // The click is queued before ShowJoinOptions enters its modal loop, which it then closes.
    ClickInModal("BtnCancel");
    // Cancel returns false and leaves folder, name and out exactly as they were passed in.
    EXPECT_FALSE(query.ShowJoinOptions(1280, 720, 30, folder, name, out));
    EXPECT_EQ(folder, dir.path() + "/");
    EXPECT_EQ(name, "trip_join");
    EXPECT_EQ(out.Name, "untouched");

    ClickInModal("BtnOk");
    // OK writes the name with its extension back into both name and out.Name. The folder comes
    // back as passed, already ending in a slash.
    ASSERT_TRUE(query.ShowJoinOptions(1280, 720, 30, folder, name, out));
    EXPECT_EQ(folder, dir.path() + "/");
    EXPECT_EQ(name, "trip_join.mp4");
    EXPECT_EQ(out.Name, "trip_join.mp4");
    EXPECT_EQ(out.FrameSize, "");
    EXPECT_EQ(out.VideoEncoder, "libx264");

    // The dialog is kept between joins and made anew after DestroyDialog.
    TFrmFastJoinQuery* first = &query.Dialog();
    EXPECT_EQ(first->EditName->text(), "trip_join");
    query.DestroyDialog();
    EXPECT_FALSE(query.HasDialog());
    // After DestroyDialog, Dialog() builds a fresh dialog with LastSourceWidth 0, so the next
    // InitForSource is treated as a first showing.
    EXPECT_EQ(query.Dialog().LastSourceWidth, 0);
}

TEST_F(QueryFixture, ShippedPacksNameEveryCaption)
{
    // Every caption the dialog shows has an entry in both packs, the English
    // entries equal the built-in texts, and every entry applies.
    const QString folder = testsupport::sourceDir() + "/resources/Languages";
    // The bare key "Caption" has no dot and addresses the dialog itself, that is, its window
    // title.
    QStringList shown{"Caption"};
    // Only buttons and labels that show text count as captions; edits are skipped.
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
        QString text;
        if (auto* b = qobject_cast<QPushButton*>(w))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        if (!text.isEmpty())
            shown << w->objectName() + ".Caption";
    }
    // English is applied first and Chinese second, so the Chinese captions are the ones left
    // showing for the final checks.
    for (const QString language : {"English", "Chinese"}) {
        const QList<platform::IniEntry> entries =
            platform::IniFile(core::PackPath(language, folder)).ReadSectionValues("FrmFastJoinQuery");
        QStringList keys;
        for (const platform::IniEntry& e : entries)
            keys << e.key.trimmed();
        for (const QString& key : shown)
            EXPECT_TRUE(keys.contains(key)) << language.toStdString() << " lacks " << key.toStdString();
        for (const platform::IniEntry& e : entries) {
            const QString key = e.key.trimmed();
            const int dot = key.indexOf('.');
            // A key with a dot names a child by the part before the dot and its property by the
            // part after it. A key without a dot targets the dialog itself with the whole key as
            // the property.
            QObject* target = dot < 0 ? static_cast<QObject*>(dlg.get())
                                      : dlg->findChild<QObject*>(key.left(dot));
            ASSERT_NE(target, nullptr) << key.toStdString();
            // The English text is read before SetPropertyFromText applies the entry, so the
            // built-in caption is what gets compared.
            if (language == QLatin1String("English")) {
                const QString now = dot < 0 ? dlg->windowTitle() : target->property("text").toString();
                EXPECT_EQ(now, e.value) << key.toStdString();
            }
            EXPECT_EQ(core::SetPropertyFromText(target, dot < 0 ? key : key.mid(dot + 1), e.value),
                core::PropertyResult::Applied) << key.toStdString();
        }
    }
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("合并"));
    EXPECT_EQ(dlg->BtnSetting->text(), QString::fromUtf8("编码设置"));
}

TEST_F(QueryFixture, SettingsButtonOpensTheSharedDialogWhichDiesWithThisOne)
{
    // The shared settings dialog is destroyed first, so the check after the click sees one made by
    // this test.
    core::DestroyEncodingSettingsDialog();
    TJoinOptionsQuery query(boxes, shell, browser);
    TFrmFastJoinQuery& d = query.Dialog();
    d.InitForSource(640, 480, 25, Folder(), "n");
    const QString before = d.EditVideo->text();
    ClickInModal("BtnCancel");
    // With no SetEditSettings callback, the real shared settings dialog opens modally, and the
    // queued Cancel closes it.
    d.BtnSettingClick();   // the real encoding settings dialog, cancelled
    EXPECT_NE(core::EncodingSettingsDialog(), nullptr);
    EXPECT_EQ(d.EditVideo->text(), before);
    // DestroyDialog also tears down the shared settings dialog.
    query.DestroyDialog();
    EXPECT_EQ(core::EncodingSettingsDialog(), nullptr) << "destroyed together with the options dialog";
}
