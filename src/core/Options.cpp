/*
 * Reads and writes Options.ini through platform::IniFile: the language under "LANGUAGE"/"Default",
 * each editor's three keys under "CUT" or "JOIN", and the cut mode under "CUT". Each write first
 * creates the file's folder, and a failed write copies the IniFile's last error into the caller's
 * optional error string. Reads fall back to "English" for the language, to DefaultFolder() and a
 * suffix for the editors, and to empty for the cut mode.
 */
#include "core/Options.h"

#include "core/AppPaths.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace core {

namespace {

const QString kLanguageSection = QStringLiteral("LANGUAGE");
const QString kDefaultKey = QStringLiteral("Default");
const QString kOutputFolderKey = QStringLiteral("OutputFolder");
const QString kFileNameAdditionKey = QStringLiteral("FileNameAddition");
const QString kOpenPathKey = QStringLiteral("OpenPath");
const QString kCutModeKey = QStringLiteral("CutMode");

// The configuration folder may not exist before the first write; a failure to
// create it shows up as the write's own error.
void ensureFolder(const QString& filePath)
{
    // mkpath also succeeds when the folder already exists, so calling it before every write costs
    // nothing extra.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
}

} // namespace

QString OptionsPath()
{
    return ConfigFolder() + QStringLiteral("Options.ini");
}

QString DefaultFolder()
{
    // "/home/u" becomes "/home/u/" in native separators.
    QString home = QDir::toNativeSeparators(QDir::homePath());
    if (!home.endsWith(QDir::separator()))
        home += QDir::separator();
    return home;
}

QString EditorSectionName(EditorKind kind)
{
    return kind == EditorKind::Cut ? QStringLiteral("CUT") : QStringLiteral("JOIN");
}

EditorOptions DefaultEditorOptions(EditorKind kind)
{
    return {DefaultFolder(),
            kind == EditorKind::Cut ? QStringLiteral("_clip") : QStringLiteral("_join"),
            DefaultFolder()};
}

OptionsFile::OptionsFile(QString path) : path_(std::move(path)) {}

QString OptionsFile::ReadLanguage() const
{
    const QString name = platform::IniFile(path_).ReadString(kLanguageSection, kDefaultKey, {});
    // An empty value counts as missing, so "Default=" also gives "English".
    return name.isEmpty() ? QStringLiteral("English") : name;
}

bool OptionsFile::WriteLanguage(const QString& name, QString* error) const
{
    ensureFolder(path_);
    platform::IniFile ini(path_);
    const bool ok = ini.WriteString(kLanguageSection, kDefaultKey, name);
    // The error text is copied only when the caller passes a pointer; the return value alone still
    // reports the failure.
    if (!ok && error)
        *error = ini.lastError();
    return ok;
}

EditorOptions OptionsFile::ReadEditor(EditorKind kind) const
{
    const EditorOptions defaults = DefaultEditorOptions(kind);
    const QString section = EditorSectionName(kind);
    // One read of the file for the three keys.
    EditorOptions options = defaults;
    const QList<platform::IniEntry> entries = platform::IniFile(path_).ReadSectionValues(section);
    // Keys match case-insensitively and the first match wins, the same rule LoadMessages uses.
    auto take = [&](const QString& key, QString& field) {
        for (const platform::IniEntry& e : entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                field = e.value;
                return;
            }
        }
    };
    take(kOutputFolderKey, options.OutputFolder);
    take(kFileNameAdditionKey, options.FileNameAddition);
    take(kOpenPathKey, options.OpenPath);
    return options;
}

bool OptionsFile::WriteEditor(EditorKind kind, const EditorOptions& options, QString* error) const
{
    ensureFolder(path_);
    platform::IniFile ini(path_);
    // A single WriteStrings call writes all three keys, so one failure yields one error text.
    const bool ok = ini.WriteStrings(EditorSectionName(kind),
                                     {{kOutputFolderKey, options.OutputFolder},
                                      {kFileNameAdditionKey, options.FileNameAddition},
                                      {kOpenPathKey, options.OpenPath}});
    if (!ok && error)
        *error = ini.lastError();
    return ok;
}

QString OptionsFile::ReadCutMode() const
{
    // This shares the "CUT" section with the cut editor's options. The value is returned unchecked
    // and is empty when the key is missing.
    return platform::IniFile(path_).ReadString(EditorSectionName(EditorKind::Cut), kCutModeKey, {});
}

bool OptionsFile::WriteCutMode(const QString& mode, QString* error) const
{
    ensureFolder(path_);
    platform::IniFile ini(path_);
    const bool ok = ini.WriteString(EditorSectionName(EditorKind::Cut), kCutModeKey, mode);
    if (!ok && error)
        *error = ini.lastError();
    return ok;
}

} // namespace core
