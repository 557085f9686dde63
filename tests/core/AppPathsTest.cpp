/*
 * Checks where the program looks for its data and keeps its settings, and which folder gets
 * Options.ini and the user guides. The fixture points XDG_CONFIG_HOME into a temporary folder and
 * restores it afterwards. Each test builds a folder layout and sets the program folder to it. A
 * Languages folder beside the executable keeps everything there. One under prefix/share/snipwell
 * moves data there and settings to XDG_CONFIG_HOME/snipwell. With neither, everything falls back
 * to the program folder.
 */
#include "core/AppPaths.h"
#include "core/Options.h"
#include "core/TimeText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points AppFolder and XDG_CONFIG_HOME at scratch folders for one test.
class AppPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The previous value is kept so TearDown can put it back; isNull later tells an unset
        // variable from an empty one.
        savedXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath("config")));
    }
    void TearDown() override
    {
        // Clearing the program folder stops this test's layout leaking into later tests.
        core::SetAppFolder({});
        if (savedXdg.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedXdg);
    }
    QString make(const QString& relative)
    {
        // Returns the native path with a trailing separator, the same form the path functions
        // return, so plain string comparison works.
        const QString path = root.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return QDir::toNativeSeparators(path) + QDir::separator();
    }
    QString xdgFolder() const
    {
        return QDir::toNativeSeparators(root.filePath("config/snipwell")) + QDir::separator();
    }

    QTemporaryDir root;
    QByteArray savedXdg;
};

} // namespace

TEST_F(AppPathsTest, BuildTreeKeepsEverythingBesideTheExecutable)
{
    const QString bin = make("tree/bin");
    make("tree/bin/Languages");
    core::SetAppFolder(bin);
    EXPECT_EQ(core::DataFolder(), bin);
    EXPECT_EQ(core::ConfigFolder(), bin);
    EXPECT_EQ(core::OptionsPath(), bin + "Options.ini");
    // Chinese selects guide_zh.html; English and any other language, such as Deutsch, get
    // guide_en.html.
    EXPECT_EQ(core::UserGuidePath("Chinese"), bin + "Guide" + QDir::separator() + "guide_zh.html");
    EXPECT_EQ(core::UserGuidePath("English"), bin + "Guide" + QDir::separator() + "guide_en.html");
    EXPECT_EQ(core::UserGuidePath("Deutsch"), bin + "Guide" + QDir::separator() + "guide_en.html");
}

TEST_F(AppPathsTest, InstalledProgramReadsShareAndWritesTheConfigFolder)
{
    const QString bin = make("prefix/bin");
    const QString share = make("prefix/share/snipwell");
    make("prefix/share/snipwell/Languages");
    core::SetAppFolder(bin);
    EXPECT_EQ(core::DataFolder(), share);
    EXPECT_EQ(core::ConfigFolder(), xdgFolder());

    // The first write creates the configuration folder and the file.
    ASSERT_FALSE(QDir(xdgFolder()).exists());
    QString error;
    ASSERT_TRUE(core::OptionsFile().WriteLanguage("Chinese", &error)) << error.toStdString();
    EXPECT_EQ(core::OptionsFile().ReadLanguage(), "Chinese");
    EXPECT_TRUE(QFile::exists(xdgFolder() + "Options.ini"));
    EXPECT_FALSE(QFile::exists(bin + "Options.ini"));
}

TEST_F(AppPathsTest, NoPacksAnywhereFallsBackToTheProgramFolder)
{
    const QString bin = make("bare/bin");
    core::SetAppFolder(bin);
    EXPECT_EQ(core::DataFolder(), bin);
    EXPECT_EQ(core::ConfigFolder(), bin);
}
