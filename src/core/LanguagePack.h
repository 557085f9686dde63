// Language packs: Languages/<name>.isl beside the executable, an INI file with
// a "Messages" section (the message texts, see Messages.h; the error caption
// is "MS_Error") and one section per window named after the window's
// objectName. A window entry "Component.Property=value" sets a property of
// the child whose objectName is Component ("Property=value" alone sets the
// window's own). Property names are the packs' own (Caption, Hint, Text,
// Items, Width, Height, Left, Top, Tag, Color) and map onto Qt's:
//   Caption -> windowTitle (window), title (group box), text (labels, buttons)
//   Hint -> toolTip; Text -> text; Items -> the items of a combo box or list
//   widget, or a QStringList property; Width/Height/Left/Top -> geometry;
//   Tag -> int dynamic property "Tag"; Color -> background colour (0x00BBGGRR).
// Any other name is looked up among the object's Qt properties; int, QString
// and QStringList properties can be set, others are ignored. Component and
// property names match without regard to case. The first entry that fails
// (an integer property given a non-integer, or a refused value) ends the
// section silently; entries before it stay applied.
#pragma once

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace core {

struct MessageTexts;

// Name of the language in effect; empty until the first switch.
QString& CurrentLanguage();

// DataFolder() + "Languages" + separator.
QString LanguagesFolder();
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

enum class PropertyResult { Applied, Ignored, Failed };

// Sets one property from its text (see the header comment).
PropertyResult SetPropertyFromText(QObject* component, const QString& propertyName, const QString& value);
// Applies the pack's section named after window->objectName().
void ApplyLanguagePack(QWidget* window, const QString& packPath);

// Font of windows for a language: "微软雅黑" 9 pt for "Chinese", else "Tahoma" 8 pt.
QFont LanguageFont(const QString& languageName);
// Labels that keep a font of their own and take only the window font's family.
QStringList OwnFontLabelNames();
// A window's routine at creation: applies the pack of languageName (from
// LanguagesFolder()), sets the window font, and gives the OwnFontLabelNames()
// children the window font's family.
void LoadLanguage(QWidget* window, const QString& languageName);

// Maps "Tahoma" and "微软雅黑" to installed fonts (DejaVu Sans, Noto Sans CJK SC
// and similar). Call once at start-up, after the application object exists.
void RegisterFontSubstitutions();

// Application title for a language: "Kliptor(Qorvath版)" for "Chinese",
// else "Snipwell Cutter Joiner".
QString AppTitleFor(const QString& languageName);
inline constexpr const char* AppVersion = "3.0.2.0";

// The launcher's language logic, kept apart from the launcher window: the
// list of usable languages with their flags, and the switch that loads the
// messages and applies the pack, title, fonts and hint line to the launcher.
class LanguageSwitcher {
public:
    explicit LanguageSwitcher(QString languagesFolder = LanguagesFolder());

    // Reads Lug.idx (see ReadLanguageIndex) and loads each name's 18 x 13 flag
    // (magenta transparent); a flag that cannot be loaded gets the placeholder.
    void BuildLanguageNames(const QPixmap& placeholderFlag = {});
    const QStringList& LanguageNames() const { return names_; }
    const QList<QPixmap>& Flags() const { return flags_; }
    // -1 when the name (compared exactly) is not listed.
    int IndexOf(const QString& name) const { return names_.indexOf(name); }

    // Makes a listed language current: does nothing (returns false) when the
    // name is not listed or already current. Otherwise sets CurrentLanguage,
    // loads Messages(), and when launcher is given applies its pack section,
    // shows the flag in its "Language" label, sets the application display
    // name, the launcher font family, "LabelTitle" (title + " " + version),
    // the fonts of "BtnCut", "BtnJoin" and "LabelTitle", and "LabelWizard"
    // (MS_WizardInfo1).
    bool SwitchLanguage(const QString& name, QWidget* launcher = nullptr);

    // Start-up rule: clears CurrentLanguage and switches to the language
    // read from Options.ini ("English" when missing or empty).
    void StartLanguage(const QString& languageFromOptions, QWidget* launcher = nullptr);

    // The application title in effect ("" before the first switch).
    const QString& AppTitle() const { return appTitle_; }

private:
    QString folder_;
    QStringList names_;
    QList<QPixmap> flags_;
    QString appTitle_;
};

} // namespace core
