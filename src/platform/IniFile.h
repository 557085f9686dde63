// INI files as the Windows profile functions read and write them: sections in
// square brackets, "key=value" lines, section and key names matched without
// regard to case, blanks around keys and values ignored, a value in double
// quotes loses them. A file that does not exist reads as empty; writing a key
// rewrites only that line (or adds it) and creates the file when needed.
//
// The file is read afresh for every call and never kept open. Text is UTF-8;
// a file that is not valid UTF-8 is decoded in the legacy code page given at
// construction (packs and option files made for the old program).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

struct IniEntry {
    QString key;   // trimmed, as spelled in the file
    QString value; // trimmed, surrounding double quotes removed
};

class IniFile {
public:
    // legacyCodePage: "Windows-1252", "GB18030", ... used only for files
    // that are not valid UTF-8.
    explicit IniFile(QString path, QByteArray legacyCodePage = "Windows-1252");

    const QString& path() const { return path_; }

    // The value of key in section, or def when the file, section or key is
    // missing. A key present with an empty value gives an empty text.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Every "key=value" entry of section in file order (the first section of
    // that name only; comment lines starting with ';' and lines without '='
    // are skipped). Empty when the file or section is missing.
    QList<IniEntry> ReadSectionValues(const QString& section) const;
    // Section names in file order.
    QStringList ReadSections() const;
    bool SectionExists(const QString& section) const;

    // Sets key in section, keeping every other line of the file. Returns
    // false and sets lastError() ("Unable to write to <file>") on failure.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    // Several keys of one section in one rewrite of the file.
    bool WriteStrings(const QString& section, const QList<IniEntry>& entries);
    const QString& lastError() const { return lastError_; }

    // Decodes file bytes: UTF-8 (a byte order mark is dropped) when valid,
    // else the legacy code page; Windows-1252 when that code page is unknown.
    static QString DecodeText(const QByteArray& bytes, const QByteArray& legacyCodePage);

private:
    QStringList readLines(bool* ok = nullptr) const;

    QString path_;
    QByteArray legacyCodePage_;
    QString lastError_;
};

} // namespace platform
