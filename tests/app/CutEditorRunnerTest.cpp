// The launcher's Cut button with the real runner: the launcher and its shadow
// hide while a fresh editor runs modally, and come back where they were.
#include "app/CutEditorRunner.h"
#include "app/TFrmCutJoin.h"
#include "core/LanguagePack.h"
#include "core/TimeText.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "support/TestSupport.h"
#include "ui/BmpButton.h"
#include "ui/TFormShadow.h"
#include "ui/media/DesktopPlayerOutputs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Returns the first visible top-level widget named "FrmFastCut", or null while none is shown. The
// poll calls it on each tick to notice when the modal editor has come up.
cut::TFrmFastCut* shownEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FrmFastCut" && w->isVisible())
            return qobject_cast<cut::TFrmFastCut*>(w);
    return nullptr;
}

} // namespace

TEST(CutEditorRunner, LauncherHidesWhileAFreshEditorRunsAndReturnsInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
    QDir().mkpath(dir.filePath("Languages"));
    for (const QString& name : QDir(packs).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name)));
    // The program folder is pointed at a temporary copy of the built language packs for the whole
    // test, and reset at its end.
    core::SetAppFolder(dir.path());
    media::InstallDesktopPlayerOutputs();

    platform::FakeMessageBoxes boxes;
    platform::FakeFileDialogs dialogs;
    platform::FakeShell shell;
    cut::TFrmFastCut::Services services { boxes, dialogs, shell };
    services.silentPlayer = true;
    const QString file = testsupport::fixture("h264_aac_640x480_25fps_4s_gop25.mp4");

    // Only the Cut callback is set; it runs the real cut runner on the fixture file.
    app::TFrmCutJoin launcher(boxes, [&] { app::RunCutEditor(services, file); }, {});
    launcher.show();
    launcher.move(120, 90);
    const QPoint place = launcher.pos();

    struct Seen {
        QPointer<cut::TFrmFastCut> editor;
        bool launcherVisible = true;
        bool shadowShown = true;
        bool modal = false;
        int clips = 0;
    };
    QList<Seen> runs;
    // Two runs, so that the second click is seen to build a new editor rather than reopen the
    // closed one.
    for (int run = 0; run < 2; ++run) {
        Seen seen;
        QTimer poll;
        QElapsedTimer guard;
        guard.start();
        // The click blocks in the editor's modal loop, and this timer fires inside that loop. It
        // keeps returning until the editor is shown and its clip list has its first entry, or
        // until 20 s have passed. It then samples the launcher and editor and closes the editor,
        // which ends the click.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            cut::TFrmFastCut* editor = shownEditor();
            if (!editor && guard.elapsed() < 20000)
                return;
            if (editor && editor->List().Count() == 0 && guard.elapsed() < 20000)
                return; // the file is still opening
            // The timer stops on success and on timeout alike. The ASSERT after the click
            // therefore fails only if the click returned before the poll reached this point.
            poll.stop();
            if (!editor)
                return;
            seen.editor = editor;
            seen.launcherVisible = launcher.isVisible();
            seen.shadowShown = launcher.Shadow() && launcher.Shadow()->ShadowVisible();
            seen.modal = editor->isModal();
            seen.clips = editor->List().Count();
            editor->close();
        });
        poll.start(20);
        launcher.BtnCut()->click(); // returns once the editor has closed
        ASSERT_FALSE(poll.isActive());
        runs.append(seen);
        EXPECT_TRUE(launcher.isVisible());
        // The position is compared after each run, so any move made while hiding or showing the
        // launcher would show up here.
        EXPECT_EQ(launcher.pos(), place);
        EXPECT_TRUE(launcher.Shadow() && launcher.Shadow()->ShadowVisible());
    }
    for (const Seen& seen : runs) {
        EXPECT_FALSE(seen.launcherVisible);
        EXPECT_FALSE(seen.shadowShown);
        EXPECT_TRUE(seen.modal);
        EXPECT_EQ(seen.clips, 1);
        // Destroyed when it closed: the next run gets a fresh one.
        EXPECT_TRUE(seen.editor.isNull());
    }
    // No editor may be left shown once both runs have ended.
    EXPECT_EQ(shownEditor(), nullptr);
    core::SetAppFolder({});
}
