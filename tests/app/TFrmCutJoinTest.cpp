/*
 * Checks the mode launcher window. The layout and texts must follow the language stored in the
 * options file, and the hint line must follow the pointer over the Cut and Join buttons. The
 * launcher must hide while a mode callback runs and come back at its old position. On close, the
 * language in effect is written back, with exactly one error box when that write fails.
 */
#include "app/TFrmCutJoin.h"
#include "core/LanguagePack.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "doubles/FakeMessageBoxes.h"
#include "support/TestSupport.h"
#include "ui/BmpButton.h"
#include "ui/core/LanguageSwitcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A program folder of its own (packs copied in), so Options.ini is a scratch file.
class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString packs = QCoreApplication::applicationDirPath() + "/Languages";
        QDir().mkpath(dir.filePath("Languages"));
        for (const QString& name : QDir(packs).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(packs + "/" + name, dir.filePath("Languages/" + name)));
        core::SetAppFolder(dir.path());
    }
    void TearDown() override { core::SetAppFolder({}); }

    void writeLanguage(const QString& name) { ASSERT_TRUE(core::OptionsFile().WriteLanguage(name)); }

    // The callbacks call through the ranCut and ranJoin members via this. A test can therefore
    // replace them after the window exists, as the mode test does.
    std::unique_ptr<app::TFrmCutJoin> make()
    {
        return std::make_unique<app::TFrmCutJoin>(
            boxes, [this] { ranCut(); }, [this] { ranJoin(); });
    }

    QTemporaryDir dir;
    platform::FakeMessageBoxes boxes;
    std::function<void()> ranCut = [] {};
    std::function<void()> ranJoin = [] {};
};

} // namespace

TEST_F(LauncherTest, CreationLaysOutTheWindowInTheLanguageOfOptions)
{
    struct Case {
        QString language;
        QString title;
        QString wizard;
    };
    const Case cases[] = {
        {"English", "Snipwell Cutter Joiner 3.0.2.0", "Please select the mode you want to use"},
        {"Chinese", QString::fromUtf8("Kliptor(Qorvath版) 3.0.2.0"), {}},
    };
    // The language is written before the window is made, because the window takes it from the
    // options file when created.
    for (const Case& c : cases) {
        writeLanguage(c.language);
        auto w = make();
        EXPECT_EQ(w->size(), QSize(434, 232));
        EXPECT_EQ(w->LabelTitle()->text(), c.title);
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(core::CurrentLanguage(), c.language);
        // The hint text is compared exactly only where the case gives one (English). For the
        // others it must just be non-empty.
        if (!c.wizard.isEmpty()) {
            EXPECT_EQ(w->LabelWizard()->text(), c.wizard);
        }
        EXPECT_FALSE(w->LabelWizard()->text().isEmpty());
        // Fixed pixel geometry of each control inside the 434x232 window.
        EXPECT_EQ(w->BtnCut()->geometry(), QRect(110, 62, 106, 126));
        EXPECT_EQ(w->BtnJoin()->geometry(), QRect(220, 62, 106, 126));
        EXPECT_EQ(w->LabelWizard()->geometry(), QRect(26, 196, 384, 18));
        EXPECT_EQ(w->BtnSysMinSize()->geometry(), QRect(334, 1, 33, 20));
        EXPECT_EQ(w->BtnSysClose()->geometry(), QRect(367, 1, 47, 20));
        // The flag never shows; the menu lists every installed language.
        w->show();
        EXPECT_FALSE(w->Language()->isVisible());
        // One menu action per installed language name.
        EXPECT_EQ(w->PopupMenuLanguage()->actions().size(), w->Languages().LanguageNames().size());
        w->close();
    }
}

TEST_F(LauncherTest, HintLineFollowsThePointer)
{
    auto w = make();
    // Called directly here; the later steps go through the buttons' own signals instead.
    w->BtnCutMouseEnter();
    EXPECT_EQ(w->LabelWizard()->text(), "Cut certain parts of video");
    // Straight from Cut onto Join: Cut's leave comes first, then Join's enter.
    emit w->BtnCut()->MouseLeave();
    emit w->BtnJoin()->MouseEnter();
    EXPECT_EQ(w->LabelWizard()->text(), "Join multiple video files");
    emit w->BtnJoin()->MouseLeave();
    EXPECT_EQ(w->LabelWizard()->text(), "Please select the mode you want to use");
}

TEST_F(LauncherTest, ModeRunsWithTheLauncherHiddenAndComesBackInPlace)
{
    auto w = make();
    w->show();
    w->move(123, 77);
    const QPoint place = w->pos();
    int runs = 0;
    bool hiddenDuringRun = false;
    // Runs while the launcher is hidden. It moves the launcher to 0,0 and clicks Join again;
    // afterwards runs must still be 1 and the original position restored.
    ranJoin = [&] {
        ++runs;
        hiddenDuringRun = !w->isVisible();
        w->move(0, 0);  // whatever happens meanwhile, the launcher returns where it was
        w->BtnJoinClick();  // a second click while an editor runs starts nothing
    };
    w->BtnJoin()->click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(hiddenDuringRun);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos(), place);

    bool cutRan = false;
    // True only if Cut's callback, too, ran with the launcher hidden.
    ranCut = [&] { cutRan = !w->isVisible(); };
    w->BtnCut()->click();
    EXPECT_TRUE(cutRan);
    w->close();
}

TEST_F(LauncherTest, ClosingWritesTheLanguageAndReportsAFailedWriteOnce)
{
    // Written before creation, so the window starts in Chinese.
    writeLanguage("Chinese");
    {
        auto w = make();
        w->show();
        // Another language written meanwhile is replaced by the one in effect.
        writeLanguage("English");
        EXPECT_TRUE(w->close());
    }
    // Close wrote the language in effect, overwriting the English written meanwhile, and no
    // message box appeared.
    EXPECT_EQ(core::OptionsFile().ReadLanguage(), "Chinese");
    EXPECT_TRUE(boxes.Calls.isEmpty());

    // A folder where Options.ini should be makes the write fail.
    QFile::remove(dir.filePath("Options.ini"));
    auto w = make();
    w->show();
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Options.ini")));
    EXPECT_TRUE(w->close());
    // Exactly one box, an error, naming the options file.
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Error);
    EXPECT_TRUE(boxes.Calls[0].Text.contains("Options.ini"));
}
