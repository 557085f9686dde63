// The launcher's Join button and "snipwell --join" with the real runner: the
// launcher and its shadow hide while a fresh editor runs modally with the
// files added in order, and come back where they were.
#include "app/JoinEditorRunner.h"
#include "app/TFrmCutJoin.h"
#include "core/TimeText.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "doubles/JoinEditorDoubles.h"
#include "doubles/JoinUiDoubles.h"
#include "ui/BmpButton.h"
#include "ui/TFormShadow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Returns the first visible top-level widget named "FrmFastJoin", or null while none is shown.
join::TFrmFastJoin* shownEditor()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FrmFastJoin" && w->isVisible())
            return qobject_cast<join::TFrmFastJoin*>(w);
    return nullptr;
}

// Sample of the editor and launcher while the editor is up. The launcher and shadow flags start
// true and modal starts false, the opposite of what the tests expect, so a run that never samples
// fails those checks.
struct Seen {
    QPointer<join::TFrmFastJoin> editor;
    bool launcherVisible = true;
    bool shadowShown = true;
    bool modal = false;
    QStringList files;
};

// Watches for the editor, notes what it shows once it holds `expected`
// entries (or 20 s passed), then closes it.
class EditorWatch {
public:
    // Polling starts at construction. The watch must therefore exist before the blocking call
    // whose event loop lets the timer fire.
    EditorWatch(QWidget* launcher, int expected) : launcher_(launcher), expected_(expected)
    {
        guard_.start();
        QObject::connect(&poll_, &QTimer::timeout, [this] { check(); });
        poll_.start(20);
    }
    bool Active() const { return poll_.isActive(); }
    Seen seen;

private:
    void check()
    {
        join::TFrmFastJoin* editor = shownEditor();
        const bool late = guard_.elapsed() > 20000;
        // With expected set to 0, the first sighting of the editor is enough. After 20 s the
        // editor is sampled with whatever it holds, or the poll gives up if none is shown.
        if ((!editor || editor->Items().Count() < expected_) && !late)
            return;
        poll_.stop();
        if (!editor)
            return;
        seen.editor = editor;
        // The command-line run passes a null launcher. The launcher fields then keep their
        // defaults.
        if (launcher_) {
            seen.launcherVisible = launcher_->isVisible();
            // The cast is unchecked, so callers must pass a ui::SkinnedWindow.
            auto* skinned = static_cast<ui::SkinnedWindow*>(launcher_);
            seen.shadowShown = skinned->Shadow() && skinned->Shadow()->ShadowVisible();
        }
        seen.modal = editor->isModal();
        // File names are copied in the editor's item order, which is what the ordering check
        // compares.
        for (const join::TMyJoinItem& item : editor->Items().Items())
            seen.files << item.FileName;
        editor->close();
    }

    QWidget* launcher_;
    int expected_;
    QTimer poll_;
    QElapsedTimer guard_;
};

class JoinRunnerTest : public ::testing::Test {
protected:
    // Each test gets its own program folder with copied language packs. The fake player and probe
    // are handed to the editor through services.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
        QDir().mkpath(dir.filePath("Languages"));
        for (const QString& name : QDir(packs).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name)));
        core::SetAppFolder(dir.path());
        services.Player = &player;
        services.Probe = &probe;
    }
    void TearDown() override { core::SetAppFolder({}); }

    // Creates an empty file at the name and registers fixed media properties for it with the fake
    // probe, so the editor takes it without real content.
    QString media(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        probe.Add(path, 320, 240, 25, 1, 1'000'000);
        return path;
    }

    QTemporaryDir dir;
    platform::FakeMessageBoxes boxes;
    platform::FakeFileDialogs dialogs;
    platform::FakeShell shell;
    joinui_test::FakePreviewPlayer player;
    joinui_test::FakeProbe probe;
    // Members are built in declaration order, so boxes, dialogs and shell exist before services
    // keeps references to them.
    join::TFrmFastJoin::Services services{boxes, dialogs, shell};
};

} // namespace

TEST_F(JoinRunnerTest, LauncherHidesWhileAFreshEditorRunsAndReturnsInPlace)
{
    app::TFrmCutJoin launcher(boxes, {}, [&] { app::RunJoinEditor(services); });
    launcher.show();
    launcher.move(120, 90);
    const QPoint place = launcher.pos();
    QList<Seen> runs;
    for (int run = 0; run < 2; ++run) {
        // Zero entries are expected, because the launcher's Join opens an empty editor.
        EditorWatch watch(&launcher, 0);
        launcher.BtnJoin()->click(); // returns once the editor has closed
        ASSERT_FALSE(watch.Active());
        runs.append(watch.seen);
        EXPECT_TRUE(launcher.isVisible());
        EXPECT_EQ(launcher.pos(), place);
        EXPECT_TRUE(launcher.Shadow() && launcher.Shadow()->ShadowVisible());
    }
    for (const Seen& seen : runs) {
        EXPECT_TRUE(seen.files.isEmpty());
        EXPECT_FALSE(seen.launcherVisible);
        EXPECT_FALSE(seen.shadowShown);
        EXPECT_TRUE(seen.modal);
        // Destroyed when it closed: the next run gets a fresh one.
        EXPECT_TRUE(seen.editor.isNull());
    }
    EXPECT_EQ(shownEditor(), nullptr);
}

TEST_F(JoinRunnerTest, CommandLineFilesAreAddedInOrderAndTheFailuresTold)
{
    const QString b = media("b.mp4");
    const QString a = media("a.mkv");
    // Never created, so this path must come back through the failure callback.
    const QString missing = dir.filePath("missing.mp4");
    // A relative name is taken from the current folder.
    const QString cwd = QDir::currentPath();
    // The relative "b.mp4" is resolved against the current folder while the runner works. The old
    // folder is restored right after.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QStringList failed;
    // Two entries are awaited: b and a. The missing file is not added.
    EditorWatch watch(nullptr, 2);
    // Blocks until the watch closes the editor. The callback receives the names that could not be
    // added.
    app::RunJoinEditor(services, {"b.mp4", missing, a}, [&](const QStringList& f) { failed = f; });
    QDir::setCurrent(cwd);
    ASSERT_FALSE(watch.Active());
    // The items keep the order given on the command line, b before a, and the relative name comes
    // back absolute.
    EXPECT_EQ(watch.seen.files, QStringList({QFileInfo(b).absoluteFilePath(), a}));
    EXPECT_EQ(failed, QStringList({missing}));
    EXPECT_TRUE(watch.seen.editor.isNull());
    // After the run, the application's quit-on-last-window-closed flag must be on.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}
