/*
 * Locates language packs in a languages folder, reads the index file of usable pack names, and
 * loads a pack's "Messages" section into the message texts, with each key's English default as the
 * fallback. Every folder argument goes through LanguagesFolderOr, so an empty one means the
 * default folder and any other ends in a separator before a file name is appended. The code page
 * used to decode a pack, the window font, the font substitutions and the application title are
 * chosen by comparing the language name with kChinese.
 */
#include "core/LanguagePack.h"

#include "core/AppPaths.h"
#include "core/Messages.h"
#include "core/TimeText.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace core {

namespace {

const QString kChinese = QStringLiteral("Chinese");
// Delphi-style trim: blanks and control characters at both ends.
QString trimBlanksAndControls(const QString& s)
{
    // A character is dropped when its code is at most 0x20 or it is a control or whitespace
    // character, so Unicode spaces above 0x20 are trimmed too.
    auto drop = [](QChar c) { return c.unicode() <= 0x20 || c.category() == QChar::Other_Control || c.isSpace(); };
    // b and e close in from both ends; for "  en\r", b stops at 2 and e at 4, giving "en".
    qsizetype b = 0, e = s.size();
    while (b < e && drop(s[b]))
        ++b;
    while (e > b && drop(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Names become file names and menu item names: letters, digits, underscores.
bool isLanguageIdentifier(const QString& name)
{
    for (QChar c : name) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('_'))
            return false;
    }
    // An empty name passes the loop, so it is rejected here; this is also what drops blank index
    // lines.
    return !name.isEmpty();
}

} // namespace

QString& CurrentLanguage()
{
    // A function-local static gives one mutable string for the whole run, created empty on first
    // call; callers assign through the returned reference.
    static QString language;
    return language;
}

QString LanguagesFolder()
{
    return DataFolder() + QStringLiteral("Languages") + QDir::separator();
}

QString PackPath(const QString& name, const QString& folder)
{
    // With name "Chinese" and folder "/x", this gives "/x/Chinese.isl" with the native separator.
    return LanguagesFolderOr(folder) + name + QStringLiteral(".isl");
}

QString FlagPath(const QString& name, const QString& folder)
{
    return LanguagesFolderOr(folder) + name + QStringLiteral(".bmp");
}

QByteArray LegacyCodePageFor(const QString& languageName)
{
    // The match is exact and case-sensitive, so any other name, including "chinese", decodes as
    // Windows-1252.
    return languageName == kChinese ? QByteArray("GB18030") : QByteArray("Windows-1252");
}

QStringList ReadLanguageIndex(const QString& folder)
{
    const QString dir = LanguagesFolderOr(folder);
    // The resolved folder is passed on to PackPath below, so the existence check looks in the same
    // folder as the index.
    QFile file(dir + QStringLiteral("Lug.idx"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The index itself is always decoded as Windows-1252, whatever languages it lists.
    const QString text = platform::IniFile::DecodeText(file.readAll(), "Windows-1252");
    QStringList names;
    QString normalized = text;
    // CRLF is replaced before a lone CR so that a Windows line end gives one break, not an extra
    // empty line.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : normalized.split(QLatin1Char('\n'))) {
        const QString name = trimBlanksAndControls(line);
        // The first occurrence of a name keeps its place in file order, and later repeats are
        // skipped.
        if (!isLanguageIdentifier(name) || names.contains(name))
            continue;
        // A name is listed only if its pack exists as a regular file.
        if (!QFileInfo(PackPath(name, dir)).isFile())
            continue;
        names.append(name);
    }
    return names;
}

void LoadMessages(const QString& packPath, MessageTexts& texts)
{
    // The language, and so the code page, comes from the file name without its extension:
    // ".../Chinese.isl" gives "Chinese".
    const QString language = QFileInfo(packPath).completeBaseName();
    const QList<platform::IniEntry> entries =
        platform::IniFile(packPath, LegacyCodePageFor(language)).ReadSectionValues(QStringLiteral("Messages"));
    // Each field is reset to its default before the lookup, so a key missing from this pack does
    // not keep text from an earlier pack. MessageField cannot return null here because the keys
    // come from the same table.
    for (const QString& key : MessageKeys()) {
        QString* field = MessageField(texts, key);
        *field = MessageDefault(key);
        for (const platform::IniEntry& e : entries) {
            // Keys match case-insensitively, and the first matching entry wins.
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                *field = e.value;
                break;
            }
        }
    }
}

void LoadMessages(const QString& packPath)
{
    // This goes through Messages(), so the first load also installs the caption source for message
    // boxes.
    LoadMessages(packPath, Messages());
}

QFont LanguageFont(const QString& languageName)
{
    if (languageName == kChinese)
        return QFont(QString::fromUtf8("微软雅黑"), 9);
    return QFont(QStringLiteral("Tahoma"), 8);
}

QStringList OwnFontLabelNames()
{
    return {QStringLiteral("LabelVideo"), QStringLiteral("LabelAudio"), QStringLiteral("LabelStep1"),
            QStringLiteral("LabelStep2"), QStringLiteral("LabelStep3"), QStringLiteral("LabelTitle")};
}

void RegisterFontSubstitutions()
{
    // Qt tries these families in order when the requested family is not installed.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                                QStringLiteral("Noto Sans"), QStringLiteral("Arial")});
    QFont::insertSubstitutions(QString::fromUtf8("微软雅黑"),
                               {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Source Han Sans SC"), QStringLiteral("Droid Sans Fallback"),
                                QStringLiteral("Microsoft YaHei")});
}

QString AppTitleFor(const QString& languageName)
{
    return languageName == kChinese ? QString::fromUtf8("Kliptor(Qorvath版)")
                                    : QStringLiteral("Snipwell Cutter Joiner");
}

QString LanguagesFolderOr(const QString& folder)
{
    if (folder.isEmpty())
        return LanguagesFolder();
    // An existing trailing separator is kept and not doubled.
    QString f = QDir::toNativeSeparators(folder);
    if (!f.endsWith(QDir::separator()))
        f += QDir::separator();
    return f;
}

} // namespace core
