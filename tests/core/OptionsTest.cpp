/*
 * Tests the options file: reading the default language and the cut and join editor settings, and
 * writing them back. Missing, empty, malformed, blank or unreadable files give the defaults.
 * Writing keeps unrelated lines and reports a failure as one error naming the file. Each test
 * works in its own temporary folder.
 */
#include "core/Options.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this helper on failure. Truncate replaces any earlier content.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty bytes, so a failed write shows up as a mismatch
// rather than a crash.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The defaults are English as the language, the home folder from DefaultFolder for both folders,
// and "_clip" for cut or "_join" for join as the file name addition. "what" labels which file
// produced a failure.
void expectDefaults(const core::OptionsFile& options, const char* what)
{
    const QString home = core::DefaultFolder();
    EXPECT_EQ(options.ReadLanguage(), "English") << what;
    const core::EditorOptions cut = options.ReadEditor(core::EditorKind::Cut);
    EXPECT_EQ(cut.OutputFolder, home) << what;
    EXPECT_EQ(cut.FileNameAddition, "_clip") << what;
    EXPECT_EQ(cut.OpenPath, home) << what;
    const core::EditorOptions join = options.ReadEditor(core::EditorKind::Join);
    EXPECT_EQ(join.OutputFolder, home) << what;
    EXPECT_EQ(join.FileNameAddition, "_join") << what;
    EXPECT_EQ(join.OpenPath, home) << what;
}

} // namespace

// Comparing canonical paths ignores the trailing separator and links, so only the separator checks
// pin down exactly one at the end.
TEST(Options, DefaultFolderIsHomeWithOneSeparator)
{
    const QString home = core::DefaultFolder();
    EXPECT_EQ(QDir(home).canonicalPath(), QDir::home().canonicalPath());
    EXPECT_TRUE(home.endsWith(QDir::separator()));
    EXPECT_FALSE(home.endsWith(QString(QDir::separator()) + QDir::separator()));
}

// The malformed file contains NUL bytes, hence its explicit length of 62. A language value of only
// spaces counts as empty and reads as English. A directory in place of the file is unreadable.
TEST(Options, BadFilesGiveTheDefaults)
{
    QTemporaryDir dir;
    expectDefaults(core::OptionsFile(dir.filePath("Options.ini")), "missing");

    writeBytes(dir.filePath("empty.ini"), "");
    expectDefaults(core::OptionsFile(dir.filePath("empty.ini")), "empty");

    writeBytes(dir.filePath("malformed.ini"),
               QByteArray("\xff\xfe garbage\n[LANGUAGE\nDefault\n[CUT]]\n=_x\nOutputFolder\n[JOIN\x00]\n", 62));
    expectDefaults(core::OptionsFile(dir.filePath("malformed.ini")), "malformed");

    writeBytes(dir.filePath("blank.ini"), "[Language]\nDefault=  \n");
    expectDefaults(core::OptionsFile(dir.filePath("blank.ini")), "empty language");

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    expectDefaults(core::OptionsFile(dir.filePath("folder.ini")), "unreadable");
}

// Writing to a missing file creates it holding just the [CUT] section, with keys in the order
// OutputFolder, FileNameAddition, OpenPath and LF line ends.
TEST(Options, ClosingAnEditorCreatesTheFileWithItsSection)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Options.ini");
    const core::OptionsFile options(path);
    const core::EditorOptions cut = options.ReadEditor(core::EditorKind::Cut);
    QString error;
    ASSERT_TRUE(options.WriteEditor(core::EditorKind::Cut, cut, &error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    const QString expected = "[CUT]\nOutputFolder=" + core::DefaultFolder() + "\nFileNameAddition=_clip\nOpenPath="
                             + core::DefaultFolder() + "\n";
    EXPECT_EQ(QString::fromUtf8(readBytes(path)), expected);
}

// Section and key names match regardless of case, and spaces and quotes around a value are
// stripped when read. On write, the comment, the CRLF line ends and unknown keys and sections
// stay. An existing key is rewritten in place with its own spelling and without spaces. New keys
// go to the end of their section, and a new [JOIN] section goes to the end of the file.
TEST(Options, RoundTripKeepsUnrelatedLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Options.ini");
    writeBytes(path,
               "; user notes\r\n"
               "[language]\r\n"
               "default = \"Chinese\"\r\n"
               "[CUT]\r\n"
               "FileNameAddition = _part\r\n"
               "Extra=keep me\r\n"
               "[Window]\r\n"
               "Left=10\r\n");
    const core::OptionsFile options(path);
    EXPECT_EQ(options.ReadLanguage(), "Chinese");
    core::EditorOptions cut = options.ReadEditor(core::EditorKind::Cut);
    EXPECT_EQ(cut.FileNameAddition, "_part");
    EXPECT_EQ(cut.OutputFolder, core::DefaultFolder());

    cut.OutputFolder = QString::fromUtf8("/media/视频 out/");
    ASSERT_TRUE(options.WriteEditor(core::EditorKind::Cut, cut));
    // The brace order is OutputFolder, FileNameAddition, OpenPath, as the checks below confirm.
    core::EditorOptions join{"/j/", "_joined", "/open/"};
    ASSERT_TRUE(options.WriteEditor(core::EditorKind::Join, join));
    ASSERT_TRUE(options.WriteLanguage(""));

    const core::EditorOptions cutBack = options.ReadEditor(core::EditorKind::Cut);
    EXPECT_EQ(cutBack.OutputFolder, cut.OutputFolder);
    EXPECT_EQ(cutBack.FileNameAddition, "_part");
    EXPECT_EQ(cutBack.OpenPath, core::DefaultFolder());
    const core::EditorOptions joinBack = options.ReadEditor(core::EditorKind::Join);
    EXPECT_EQ(joinBack.OutputFolder, "/j/");
    EXPECT_EQ(joinBack.FileNameAddition, "_joined");
    EXPECT_EQ(joinBack.OpenPath, "/open/");
    // An empty language is written as is and reads as English.
    EXPECT_EQ(options.ReadLanguage(), "English");

    EXPECT_EQ(QString::fromUtf8(readBytes(path)).toStdString(),
              "; user notes\r\n"
              "[language]\r\n"
              "default=\r\n"
              "[CUT]\r\n"
              "FileNameAddition=_part\r\n"
              "Extra=keep me\r\n"
              "OutputFolder=/media/视频 out/\r\n"
              "OpenPath="
                  + core::DefaultFolder().toStdString()
                  + "\r\n"
                    "[Window]\r\n"
                    "Left=10\r\n"
                    "[JOIN]\r\n"
                    "OutputFolder=/j/\r\n"
                    "FileNameAddition=_joined\r\n"
                    "OpenPath=/open/\r\n");
}

// The parent path is a plain file, so the options file cannot be created beneath it. The error
// starts with "Unable to write to " and the native path, and occurs once. Reading afterwards still
// gives the defaults.
TEST(Options, FailedWriteIsOneErrorNamingTheFile)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("plain"), "x");
    const QString path = dir.filePath("plain/Options.ini");
    const core::OptionsFile options(path);
    QString error;
    EXPECT_FALSE(options.WriteEditor(core::EditorKind::Join, core::DefaultEditorOptions(core::EditorKind::Join), &error));
    EXPECT_TRUE(error.startsWith("Unable to write to " + QDir::toNativeSeparators(path))) << error.toStdString();
    EXPECT_EQ(error.count("Unable to write"), 1);

    error.clear();
    EXPECT_FALSE(options.WriteLanguage("English", &error));
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path)));
    // Reading goes on with the defaults.
    expectDefaults(options, "after failed write");
}
