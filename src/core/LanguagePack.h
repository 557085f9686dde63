// Language packs: Languages/<name>.isl beside the executable, an INI file with
// a "Messages" section (the message texts, see Messages.h; the error caption
// is "MS_Error") and one section per window named after the window's
// objectName, which ui/core/WindowLanguage.h applies to the window. Here:
// where the packs are, which are listed, their messages, fonts and titles.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace core {

struct MessageTexts;

// Name of the language in effect; empty until the first switch.
QString& CurrentLanguage();

// DataFolder() + "Languages" + separator.
QString LanguagesFolder();
// folder with a separator at its end; LanguagesFolder() when empty.
QString LanguagesFolderOr(const QString& folder);
// <folder>/<name>.isl and <folder>/<name>.bmp (folder defaults to LanguagesFolder()).
QString PackPath(const QString& name, const QString& folder = {});
QString FlagPath(const QString& name, const QString& folder = {});
// Code page of packs that are not UTF-8: "GB18030" for "Chinese", else "Windows-1252".
QByteArray LegacyCodePageFor(const QString& languageName);

// The usable names of <folder>/Lug.idx in file order: lines trimmed of
// blanks and control characters; empty lines, repeated names, names without
// a pack and names that are not identifiers (letters, digits, underscores:
// they become file and menu item names) skipped. Empty when Lug.idx is
// missing or unreadable.
QStringList ReadLanguageIndex(const QString& folder = {});

// Fills every message text from the pack's "Messages" section, English
// defaults for missing keys (a missing pack gives all defaults).
void LoadMessages(const QString& packPath, MessageTexts& texts);
// The same into the run's texts, Messages().
void LoadMessages(const QString& packPath);

// Font of windows for a language: "微软雅黑" 9 pt for "Chinese", else "Tahoma" 8 pt.
QFont LanguageFont(const QString& languageName);
// Labels that keep a font of their own and take only the window font's family.
QStringList OwnFontLabelNames();
// Maps "Tahoma" and "微软雅黑" to installed fonts (DejaVu Sans, Noto Sans CJK SC
// and similar). Call once at start-up, after the application object exists.
void RegisterFontSubstitutions();

// Application title for a language: "Kliptor(Qorvath版)" for "Chinese",
// else "Snipwell Cutter Joiner".
QString AppTitleFor(const QString& languageName);
inline constexpr const char* AppVersion = "3.0.2.0";

} // namespace core
