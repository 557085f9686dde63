// A language pack's section for a window (core/LanguagePack.h) is named after
// the window's objectName. A window entry "Component.Property=value" sets a property of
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

#include <QString>

class QObject;
class QWidget;

namespace core {

enum class PropertyResult { Applied, Ignored, Failed };

// Sets one property from its text (see the header comment).
PropertyResult SetPropertyFromText(QObject* component, const QString& propertyName, const QString& value);
// Applies the pack's section named after window->objectName().
void ApplyLanguagePack(QWidget* window, const QString& packPath);

// A window's routine at creation: applies the pack of languageName (from
// LanguagesFolder()), sets the window font, and gives the OwnFontLabelNames()
// children the window font's family.
void LoadLanguage(QWidget* window, const QString& languageName);

// The first child (at any depth) whose objectName matches without regard to case.
QObject* FindComponent(QWidget* window, const QString& name);
// Gives every child of that name the font family.
void SetChildFontFamily(QWidget* window, const QString& name, const QString& family);

} // namespace core
