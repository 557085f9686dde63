/*
 * Table-driven checks of app::ParseCommandLine. Each argument list must map to one action and one
 * file list, bad lists must give Error with a non-empty message, and the version and usage texts
 * are pinned to exact fragments.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

using app::CommandLine;
using Action = CommandLine::Action;

// No arguments opens the launcher, one bare file cuts and two or more join. An explicit --cut or
// --join sets the mode whatever the count. --help wins even after a file and drops the files, and
// a lone "-" counts as a file name.
TEST(CommandLine, ArgumentsChooseTheMode)
{
    struct Case {
        QStringList args;
        Action action;
        QStringList files;
    };
    const Case cases[] = {
        {{}, Action::Launcher, {}},
        {{"a.mp4"}, Action::Cut, {"a.mp4"}},
        {{"a.mp4", "b.mkv", "c.mov"}, Action::Join, {"a.mp4", "b.mkv", "c.mov"}},
        {{"--cut"}, Action::Cut, {}},
        {{"--cut", "a.mp4"}, Action::Cut, {"a.mp4"}},
        {{"--join", "a.mp4"}, Action::Join, {"a.mp4"}},
        {{"--join", "b.mp4", "a.mp4"}, Action::Join, {"b.mp4", "a.mp4"}},
        {{"a.mp4", "--help"}, Action::Help, {}},
        {{"--version"}, Action::Version, {}},
        // A file whose name starts with a dash, after "--".
        {{"--", "-odd.mp4"}, Action::Cut, {"-odd.mp4"}},
        {{"-"}, Action::Cut, {"-"}},
    };
    for (const Case& c : cases) {
        const CommandLine line = app::ParseCommandLine(c.args);
        // The joined arguments are streamed into the failure message, so a failing row of the
        // table can be identified.
        EXPECT_EQ(line.action, c.action) << c.args.join(' ').toStdString();
        EXPECT_EQ(line.files, c.files) << c.args.join(' ').toStdString();
    }
}

TEST(CommandLine, BadArgumentsSayWhy)
{
    // Four rejected shapes: an unknown option, --cut with two files, --join with none, and both
    // modes at once.
    const QStringList bad[] = {{"--bogus"}, {"--cut", "a.mp4", "b.mp4"}, {"--join"}, {"--cut", "--join", "a"}};
    for (const QStringList& args : bad) {
        const CommandLine line = app::ParseCommandLine(args);
        EXPECT_EQ(line.action, Action::Error) << args.join(' ').toStdString();
        EXPECT_FALSE(line.error.isEmpty()) << args.join(' ').toStdString();
    }
}

TEST(CommandLine, VersionAndUsageTexts)
{
    EXPECT_EQ(app::VersionText(), "snipwell 3.0.2");
    const QString usage = app::UsageText("snipwell");
    EXPECT_TRUE(usage.contains("--cut [FILE]"));
    EXPECT_TRUE(usage.contains("--join FILE..."));
}
