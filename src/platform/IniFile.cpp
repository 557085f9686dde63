/*
 * Reads and writes INI-style files line by line, keeping the comments, order and layout of lines
 * it does not touch. Every read decodes the whole file afresh, trying UTF-8 first, then the legacy
 * code page through Qt, then iconv where present, then a built-in Windows-1252 table. Section and
 * key names compare case-insensitively, and only the first section with a given name is used.
 * Writes rebuild the file from its decoded lines and replace it through QSaveFile, keeping its BOM
 * and line break style.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define SNIPWELL_HAVE_ICONV 1
#endif

#include <utility>

namespace platform {

namespace {

// Windows-1252 bytes 0x80..0x9F; the rest matches Latin-1. Used when the
// platform has no converter for the code page.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

QString decodeCp1252(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80 to 0x9F come from the table; every other byte maps to the code point of the
        // same value.
        text += (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

#ifdef SNIPWELL_HAVE_ICONV
bool decodeWithIconv(const QByteArray& bytes, const QByteArray& codePage, QString* text)
{
    iconv_t cd = iconv_open("UTF-8", codePage.constData());
    if (cd == iconv_t(-1))
        return false;
    // The buffer is sized at four output bytes per input byte plus four, for a single conversion
    // call.
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    // Invalid or incomplete input, or a full buffer, returns -1, and the caller then moves on to
    // the next decoder.
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1))
        return false;
    out.truncate(out.size() - qsizetype(outLeft));
    *text = QString::fromUtf8(out);
    return true;
}
#endif

bool isSectionLine(const QString& trimmed) { return trimmed.startsWith(QLatin1Char('[')); }

QString sectionName(const QString& trimmed)
{
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    // A header without ']' takes the rest of the line: "[Main" gives Main, and "[ Main ] ;x" also
    // gives Main.
    return (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
}

// Splits a line of a section into key and value; false for comments and lines
// without '='.
bool splitEntry(const QString& line, QString* key, QString* value)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    *key = trimmed.left(eq).trimmed();
    QString v = trimmed.mid(eq + 1).trimmed();
    // Quotes are removed only when the same kind closes the value: 'a' gives a, while 'a" stays as
    // written.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\''))
        && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    *value = v;
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index range [begin, end) of the body of the first section called name, or
// begin = -1 when there is none.
std::pair<qsizetype, qsizetype> sectionRange(const QStringList& lines, const QString& name)
{
    qsizetype begin = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (!isSectionLine(trimmed))
            continue;
        // The next header ends the body, even one with the same name, so later duplicate sections
        // are never read.
        if (begin >= 0)
            return {begin, i};
        if (sameName(sectionName(trimmed), name))
            begin = i + 1;
    }
    return {begin, lines.size()};
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    // CR LF, a lone CR and a lone LF each end one line, and a final break adds no empty line:
    // "a\r\nb\n" gives a and b.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QByteArray lineBreakOf(const QByteArray& bytes)
{
    const qsizetype lf = bytes.indexOf('\n');
    const qsizetype cr = bytes.indexOf('\r');
    // The first break in the file decides the style, so a rewrite keeps it. A file without any
    // breaks takes the platform's default.
    if (cr >= 0 && (lf < 0 || cr < lf))
        return (cr + 1 < bytes.size() && bytes[cr + 1] == '\n') ? "\r\n" : "\r";
    if (lf >= 0)
        return "\n";
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

} // namespace

IniFile::IniFile(QString path, QByteArray legacyCodePage)
    : path_(std::move(path)), legacyCodePage_(std::move(legacyCodePage))
{
}

QString IniFile::DecodeText(const QByteArray& bytes, const QByteArray& legacyCodePage)
{
    // Only the UTF-8 attempt sees the bytes without the BOM; the other decoders get them whole.
    const QByteArray body = bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;

    // Qt looks up the code page by name. An unknown name gives an invalid decoder, and the iconv
    // or table path runs instead.
    QStringDecoder legacy(legacyCodePage.constData(), QStringDecoder::Flag::Stateless);
    if (legacy.isValid()) {
        text = legacy(bytes);
        if (!legacy.hasError())
            return text;
    }
#ifdef SNIPWELL_HAVE_ICONV
    if (decodeWithIconv(bytes, legacyCodePage, &text))
        return text;
#endif
    // This decoder cannot fail, so any bytes yield some text.
    return decodeCp1252(bytes);
}

QStringList IniFile::readLines(bool* ok) const
{
    if (ok)
        *ok = true;
    QFile file(path_);
    // A missing file reads as empty with ok still true; only a failed open reports false.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    return splitLines(DecodeText(file.readAll(), legacyCodePage_));
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const QStringList lines = readLines();
    const auto [begin, end] = sectionRange(lines, section);
    if (begin < 0)
        return def;
    QString k, v;
    for (qsizetype i = begin; i < end; ++i) {
        // Keys are trimmed and compared case-insensitively, and the first matching line wins.
        if (splitEntry(lines[i], &k, &v) && sameName(k, key.trimmed()))
            return v;
    }
    return def;
}

QList<IniEntry> IniFile::ReadSectionValues(const QString& section) const
{
    const QStringList lines = readLines();
    const auto [begin, end] = sectionRange(lines, section);
    QList<IniEntry> entries;
    if (begin < 0)
        return entries;
    IniEntry entry;
    for (qsizetype i = begin; i < end; ++i) {
        // Duplicate keys all appear, in file order; comment lines and lines without '=' are left
        // out.
        if (splitEntry(lines[i], &entry.key, &entry.value))
            entries.append(entry);
    }
    return entries;
}

QStringList IniFile::ReadSections() const
{
    QStringList names;
    for (const QString& line : readLines()) {
        const QString trimmed = line.trimmed();
        if (isSectionLine(trimmed))
            names.append(sectionName(trimmed));
    }
    return names;
}

bool IniFile::SectionExists(const QString& section) const
{
    return sectionRange(readLines(), section).first >= 0;
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    return WriteStrings(section, {IniEntry{key, value}});
}

bool IniFile::WriteStrings(const QString& section, const QList<IniEntry>& entries)
{
    lastError_.clear();
    const QString where = QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath());
    auto fail = [&](const QString& reason) {
        lastError_ = QStringLiteral("Unable to write to %1").arg(where);
        if (!reason.isEmpty())
            lastError_ += QStringLiteral(" (%1)").arg(reason);
        return false;
    };

    // Every entry is checked before the file is read, so one bad entry leaves the file untouched.
    for (const IniEntry& entry : entries) {
        // A line break would split the entry and corrupt the lines after it.
        if (entry.value.contains(QLatin1Char('\n')) || entry.value.contains(QLatin1Char('\r'))
            || entry.key.contains(QLatin1Char('\n')) || entry.key.contains(QLatin1Char('\r')))
            return fail(QStringLiteral("a value holds a line break"));
    }

    QByteArray original;
    QFile in(path_);
    const bool existed = in.exists();
    if (existed) {
        // Rewriting a file we cannot read would lose its other lines.
        if (!in.open(QIODevice::ReadOnly))
            return fail(in.errorString());
        original = in.readAll();
        in.close();
        if (!QFileInfo(path_).isWritable())
            return fail(QStringLiteral("the file is read-only"));
    }

    // A missing file decodes as no lines, so the section and its entries make a new file.
    QStringList lines = splitLines(DecodeText(original, legacyCodePage_));
    auto [begin, end] = sectionRange(lines, section);
    if (begin < 0) {
        // A new section goes at the end of the file, and its empty body both starts and ends after
        // the header.
        lines.append(QLatin1Char('[') + section.trimmed() + QLatin1Char(']'));
        begin = end = lines.size();
    }
    for (const IniEntry& entry : entries) {
        const QString key = entry.key.trimmed();
        QString k, v;
        qsizetype found = -1;
        // The search starts at the header line, so an empty section gets the entry right below its
        // header. Comment lines count as non-blank.
        qsizetype lastEntry = begin - 1;
        for (qsizetype i = begin; i < end; ++i) {
            if (!splitEntry(lines[i], &k, &v)) {
                if (!lines[i].trimmed().isEmpty())
                    lastEntry = i;
                continue;
            }
            lastEntry = i;
            if (sameName(k, key)) {
                found = i;
                break;
            }
        }
        if (found >= 0) {
            // The file's spelling of the key is kept and only the value is replaced. Spacing and
            // quotes around the old value are lost, so "Name = 'x'" becomes Name=new.
            lines[found] = k + QLatin1Char('=') + entry.value;
        } else {
            // After the section's last non-blank line, so blank separators stay below.
            lines.insert(lastEntry + 1, key + QLatin1Char('=') + entry.value);
            // The section grew by one line, so later entries of the same call also search it. A
            // key given twice ends up with the second value.
            ++end;
        }
    }

    const QByteArray lineBreak = lineBreakOf(original);
    // Output is always UTF-8, with a BOM only when the file had one, even when it was read in the
    // legacy code page.
    QByteArray bytes = original.startsWith(kUtf8Bom) ? kUtf8Bom : QByteArray();
    for (const QString& line : lines)
        bytes += line.toUtf8() + lineBreak;

    QSaveFile out(path_);
    // A folder we may not create files in still lets an existing file be rewritten.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    if (out.write(bytes) != bytes.size())
        return fail(out.errorString());
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace platform
