/*
 * Exercises platform::IniFile against real files in a QTemporaryDir: each test writes raw bytes
 * with writeBytes, builds an IniFile on that path, then checks reads, writes or text decoding.
 * Reads match sections and keys without regard to case, trim keys and values, strip one pair of
 * matching quotes, and take the first match, searching only the first section of a given name.
 * Writes must change just the target line or append, keep every other line and its line ending
 * byte for byte, and report failures through lastError. DecodeText is checked directly and through
 * the constructor's code-page argument.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE in a void helper returns only from the helper on failure; the failure is still
// recorded but the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A path that cannot be opened yields an empty array, so the comparison fails normally.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(IniFile, ReadsWithProfileSemantics)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ini");
    // CRLF, bare CR (after "[ other ]") and LF endings are mixed in one file, so all three must
    // split lines; the key before any section and the line without '=' must be ignored.
    writeBytes(path,
               "top=outside any section\r\n"
               "[Cut]\r\n"
               "  OutputFolder  =  /data/out  \r\n"
               "Quoted=\"  padded  \"\r\n"
               "Single='x'\r\n"
               "Lonely=\"\r\n"
               "; Comment=not a key\r\n"
               "Empty=\r\n"
               "Eq=a=b\r\n"
               "outputfolder=second wins never\r\n"
               "no equals sign here\r\n"
               "[ other ]\r"
               "Key=cr only\r"
               "[cut]\n"
               "Late=in a repeated section\n");
    platform::IniFile ini(path);
    // Rows show padded or odd-case names still matching, quotes removed only as a matched pair
    // ("Lonely" keeps its single quote), and any '=' after the first belonging to the value. A ';'
    // line is a comment, and "top", "Late" (in the second [cut]) and a missing section all give
    // the default.
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"CUT", "outputFOLDER", "/data/out"},
        {"cut", " OutputFolder ", "/data/out"},
        {"Cut", "Quoted", "  padded  "},
        {"Cut", "Single", "x"},
        {"Cut", "Lonely", "\""},
        {"Cut", "Empty", ""},
        {"Cut", "Eq", "a=b"},
        {"OTHER", "key", "cr only"},
        {"Cut", "; Comment", "<def>"},
        {"Cut", "top", "<def>"},
        {"Cut", "Late", "<def>"},
        {"Missing", "Key", "<def>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>").toStdString(), c.value)
            << c.section << "/" << c.key;

    // Keys come back as spelled in the file, in file order, from the first matching section only,
    // the duplicate "outputfolder" included.
    const QList<platform::IniEntry> entries = ini.ReadSectionValues("cut");
    QStringList keys;
    for (const auto& e : entries)
        keys << e.key;
    EXPECT_EQ(keys, (QStringList{"OutputFolder", "Quoted", "Single", "Lonely", "Empty", "Eq", "outputfolder"}));
    // Section names are trimmed but keep their case, and a repeated name is listed again rather
    // than merged.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Cut", "other", "cut"}));
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_FALSE(ini.SectionExists("none"));
}

TEST(IniFile, MissingOrUnreadableFileReadsAsEmpty)
{
    QTemporaryDir dir;
    platform::IniFile missing(dir.filePath("none.ini"));
    EXPECT_EQ(missing.ReadString("S", "K", "def"), "def");
    EXPECT_TRUE(missing.ReadSectionValues("S").isEmpty());
    EXPECT_TRUE(missing.ReadSections().isEmpty());

    // A folder where the file should be cannot be read as text.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    platform::IniFile folder(dir.filePath("folder.ini"));
    EXPECT_EQ(folder.ReadString("S", "K", "def"), "def");

    const QString binary = dir.filePath("binary.ini");
    // The length is passed explicitly because the data starts with a zero byte that would end a C
    // string.
    writeBytes(binary, QByteArray("\x00\xff[\x01=\x02\n=\n[]\n=x\n[S\nK=v\n", 23));
    platform::IniFile garbage(binary);
    // Bytes that are not text and malformed lines do not stop parsing: the well-formed K=v line
    // later in the file is still found under S.
    EXPECT_EQ(garbage.ReadString("X", "K", "def"), "def");
    EXPECT_EQ(garbage.ReadString("S", "K", "def"), "v");
}

TEST(IniFile, WriteKeepsEveryOtherLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Options.ini");
    writeBytes(path,
               "; kept comment\r\n"
               "[LANGUAGE]\r\n"
               "Default=English\r\n"
               "\r\n"
               "[cut]\r\n"
               "OUTPUTFOLDER = /old\r\n"
               "Custom=kept\r\n"
               "\r\n"
               "[Other]\r\n"
               "x=1\r\n");
    platform::IniFile ini(path);
    // Matching ignores case, so the existing "[cut]"/"OUTPUTFOLDER" line is rewritten in place
    // with its own spelling and without the spaces around '='. A new key goes after the section's
    // last entry but before its blank line, and a new section is appended at the end, all with the
    // file's CRLF endings.
    ASSERT_TRUE(ini.WriteString("CUT", "OutputFolder", "/new folder"));
    ASSERT_TRUE(ini.WriteString("Cut", "OpenPath", "/open"));
    ASSERT_TRUE(ini.WriteString("JOIN", "FileNameAddition", "_join"));
    EXPECT_EQ(readBytes(path).toStdString(),
              "; kept comment\r\n"
              "[LANGUAGE]\r\n"
              "Default=English\r\n"
              "\r\n"
              "[cut]\r\n"
              "OUTPUTFOLDER=/new folder\r\n"
              "Custom=kept\r\n"
              "OpenPath=/open\r\n"
              "\r\n"
              "[Other]\r\n"
              "x=1\r\n"
              "[JOIN]\r\n"
              "FileNameAddition=_join\r\n");
    // A read on the same object after WriteString sees the new value.
    EXPECT_EQ(ini.ReadString("cut", "outputfolder", {}), "/new folder");
}

TEST(IniFile, WriteCreatesTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    platform::IniFile ini(path);
    // With no file present, WriteStrings creates it with the section spelled as given, keys in the
    // order passed, and LF endings.
    ASSERT_TRUE(ini.WriteStrings("CUT", {{"A", "1"}, {"B", "2"}}));
    EXPECT_EQ(readBytes(path).toStdString(), "[CUT]\nA=1\nB=2\n");
    EXPECT_TRUE(ini.lastError().isEmpty());
}

TEST(IniFile, FailedWriteNamesTheFileAndKeepsIt)
{
    QTemporaryDir dir;
    // The parent is a plain file, so nothing can be created below it (even as root).
    writeBytes(dir.filePath("plain"), "x");
    const QString path = dir.filePath("plain/Options.ini");
    platform::IniFile ini(path);
    EXPECT_FALSE(ini.WriteString("CUT", "OutputFolder", "/x"));
    // The message begins with the path in native-separator form, so on Windows it shows
    // backslashes.
    EXPECT_TRUE(ini.lastError().startsWith("Unable to write to " + QDir::toNativeSeparators(path)))
        << ini.lastError().toStdString();

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    platform::IniFile folder(dir.filePath("folder.ini"));
    EXPECT_FALSE(folder.WriteString("CUT", "OutputFolder", "/x"));
    EXPECT_TRUE(folder.lastError().contains("folder.ini"));

    // A line break in a value would corrupt the file; it is refused, the file untouched.
    const QString good = dir.filePath("good.ini");
    writeBytes(good, "[S]\nK=v\n");
    platform::IniFile ok(good);
    EXPECT_FALSE(ok.WriteString("S", "K", "two\nlines"));
    EXPECT_TRUE(ok.lastError().contains("good.ini"));
    EXPECT_EQ(readBytes(good), "[S]\nK=v\n");
}

TEST(IniFile, DecodesUtf8ElseTheLegacyCodePage)
{
    const QString chinese = QString::fromUtf8("中文字幕");
    const QString accented = QString::fromUtf8("Résumé €");
    // Covers plain UTF-8, UTF-8 with a byte-order mark (the mark is dropped), raw bytes in the
    // named code page, and ASCII that reads the same either way.
    const struct {
        QByteArray bytes;
        QByteArray codePage;
        QString text;
    } cases[] = {
        {chinese.toUtf8(), "GB18030", chinese},
        {"\xEF\xBB\xBF" + chinese.toUtf8(), "GB18030", chinese},
        {QByteArray("\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB"), "GB18030", chinese},
        {QByteArray("R\xE9sum\xE9 \x80"), "Windows-1252", accented},
        // An unknown code page falls back to Windows-1252.
        {QByteArray("R\xE9sum\xE9 \x80"), "NoSuchCodePage", accented},
        {QByteArray("plain ascii"), "Windows-1252", "plain ascii"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::IniFile::DecodeText(c.bytes, c.codePage), c.text) << c.bytes.toHex().toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("Chinese.isl");
    writeBytes(path, QByteArray("[Messages]\r\nMS_Ok=\xC8\xB7\xB6\xA8\r\n"));
    // The constructor's second argument names the code page used when the file is not UTF-8.
    EXPECT_EQ(platform::IniFile(path, "GB18030").ReadString("Messages", "MS_Ok", {}), QString::fromUtf8("确定"));
}
