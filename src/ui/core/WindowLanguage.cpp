/*
 * Applies language-pack text to a window's widgets and fonts. ApplyLanguagePack reads the INI
 * section named after the window's objectName. It splits each key at its first dot into a
 * component and a property name, finds the component among the window's descendants, and passes
 * the value to SetPropertyFromText. That function tries the pack's own names first (geometry, Tag,
 * Color, Items), then a writable static or dynamic Qt property of that name, then a Qt alias for
 * Caption, Hint or Text. LoadLanguage wraps this: it applies the pack, then sets the window font
 * and gives certain named labels that font's family.
 */
#include "ui/core/WindowLanguage.h"

#include "core/LanguagePack.h"
#include "core/TimeText.h"
#include "platform/IniFile.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <climits>
#include <functional>
#include <optional>

namespace core {

namespace {

// SplitText splits Items values and QStringList property values at this separator.
const QString kItemSeparator = QStringLiteral("||");

// Pack names are matched without regard to case, so "width", "WIDTH" and "Width" all count as the
// same name.
bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Surrounding whitespace is trimmed and only base 10 is accepted, so text such as "0x10" gives
// nullopt; callers report that as Failed.
std::optional<qlonglong> parseInteger(const QString& value)
{
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

// These are the property types writeByKind parses as a decimal integer; bool, double and every
// other type fall through to Ignored.
bool isIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A writable Qt property whose name matches without regard to case.
std::optional<QMetaProperty> findWritableProperty(const QObject* object, const QString& name)
{
    // The loop walks every property, inherited ones included, and returns the first writable one
    // whose name matches, so "TEXT" finds Qt's "text"; read-only properties are passed over.
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.isWritable() && name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

// Sets a value of one of the three settable kinds, told apart by the type.
PropertyResult writeByKind(int typeId, bool isEnum, const std::function<bool(const QVariant&)>& write,
                           const QString& value)
{
    // Enum properties are never written from text; they report Ignored rather than Failed, so such
    // an entry does not end the section.
    if (isEnum)
        return PropertyResult::Ignored;
    if (isIntegerType(typeId)) {
        const auto n = parseInteger(value);
        if (!n)
            return PropertyResult::Failed;
        // The parsed 64-bit value is converted to the property's own integer type; a refused
        // conversion or a refused write counts as Failed.
        QVariant v(*n);
        if (!v.convert(QMetaType(typeId)))
            return PropertyResult::Failed;
        return write(v) ? PropertyResult::Applied : PropertyResult::Failed;
    }
    if (typeId == QMetaType::QString)
        return write(QVariant(value)) ? PropertyResult::Applied : PropertyResult::Failed;
    if (typeId == QMetaType::QStringList) {
        QStringList lines;
        SplitText(value, kItemSeparator, lines);
        return write(QVariant(lines)) ? PropertyResult::Applied : PropertyResult::Failed;
    }
    return PropertyResult::Ignored;
}

// nullopt when the object has no property of that name.
std::optional<PropertyResult> setQtProperty(QObject* object, const QString& name, const QString& value)
{
    // A writable static property wins over a dynamic property of the same name, which is reached
    // only when no static one matches.
    if (const auto p = findWritableProperty(object, name)) {
        QMetaProperty prop = *p;
        return writeByKind(prop.metaType().id(), prop.isEnumType(),
                           [&](const QVariant& v) { return prop.write(object, v); }, value);
    }
    // Dynamic properties a window gave its controls.
    for (const QByteArray& dyn : object->dynamicPropertyNames()) {
        if (name.compare(QString::fromLatin1(dyn), Qt::CaseInsensitive) != 0)
            continue;
        // The kind of a dynamic property comes from the value it holds now. One holding an int
        // accepts only integers, and one holding another kind is Ignored. Because the write lambda
        // returns true, these writes fail only when parsing fails.
        const QVariant current = object->property(dyn.constData());
        return writeByKind(current.metaType().id(), false,
                           [&](const QVariant& v) {
                               object->setProperty(dyn.constData(), v);
                               return true;
                           },
                           value);
    }
    return std::nullopt;
}

// Text-entry controls show their content as Text, so SetPropertyFromText gives a Caption no alias
// on them.
bool isTextEntry(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object)
           || qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
           || qobject_cast<const QComboBox*>(object);
}

// An empty value still clears the control before the refill. An object that is neither a combo box
// nor a list widget gives Ignored, which lets the caller look for an Items property instead.
PropertyResult setItems(QObject* object, const QString& value)
{
    QStringList lines;
    SplitText(value, kItemSeparator, lines);
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        // The selection is kept across the refill only while the new list still has that index.
        // For example, index 3 with two new items keeps whatever the combo chose while adding
        // items.
        const int index = combo->currentIndex();
        combo->clear();
        combo->addItems(lines);
        if (index >= 0 && index < combo->count())
            combo->setCurrentIndex(index);
        return PropertyResult::Applied;
    }
    if (auto* list = qobject_cast<QListWidget*>(object)) {
        list->clear();
        list->addItems(lines);
        return PropertyResult::Applied;
    }
    return PropertyResult::Ignored;
}

// The caller passes only Width, Height, Left or Top, so the final else handles Top. A non-widget
// object is Ignored.
PropertyResult setGeometryPart(QObject* object, const QString& part, const QString& value)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return PropertyResult::Ignored;
    const auto n = parseInteger(value);
    // The range check keeps a value such as 5000000000 from being cut down to an int; it fails
    // instead.
    if (!n || *n < INT_MIN || *n > INT_MAX)
        return PropertyResult::Failed;
    const int v = int(*n);
    if (sameName(part, "Width"))
        widget->resize(v, widget->height());
    else if (sameName(part, "Height"))
        widget->resize(widget->width(), v);
    else if (sameName(part, "Left"))
        widget->move(v, widget->y());
    else
        widget->move(widget->x(), v);
    return PropertyResult::Applied;
}

// Colour values are 0x00BBGGRR; negative values name system colours, which
// have no counterpart here.
PropertyResult setColor(QObject* object, const QString& value)
{
    // Text that is not an integer fails even on a non-widget. A negative value or one above
    // 0xFFFFFF is only Ignored, so the section goes on.
    const auto n = parseInteger(value);
    if (!n)
        return PropertyResult::Failed;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || *n < 0 || *n > 0xFFFFFF)
        return PropertyResult::Ignored;
    // Bytes are read low to high as red, green, blue. For example, 0x123456 gives red 0x56, green
    // 0x34 and blue 0x12.
    const QColor color(int(*n & 0xFF), int((*n >> 8) & 0xFF), int((*n >> 16) & 0xFF));
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), color);
    widget->setPalette(palette);
    // Without auto fill, the changed background role would not be painted behind the widget.
    widget->setAutoFillBackground(true);
    return PropertyResult::Applied;
}

} // namespace

// findChildren searches at every depth, so with duplicate names the first match in its order wins.
QObject* FindComponent(QWidget* window, const QString& name)
{
    const QList<QObject*> children = window->findChildren<QObject*>();
    for (QObject* child : children) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// Unlike FindComponent, this sets the family on every child with a matching name, not just the
// first.
void SetChildFontFamily(QWidget* window, const QString& name, const QString& family)
{
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QFont font = child->font();
        font.setFamily(family);
        child->setFont(font);
    }
}

// Returns Applied, Ignored or Failed; only Failed stops ApplyLanguagePack. A null component is
// Ignored.
PropertyResult SetPropertyFromText(QObject* component, const QString& propertyName, const QString& value)
{
    if (!component)
        return PropertyResult::Ignored;
    const QString name = propertyName.trimmed();
    // ApplyLanguagePack has already removed the component part, so a dot left in the name is
    // Ignored rather than followed.
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        return PropertyResult::Ignored;

    // Geometry, tag and colour first: Qt's width/height are read-only and
    // the others have no Qt property of that name.
    if (sameName(name, "Width") || sameName(name, "Height") || sameName(name, "Left") || sameName(name, "Top"))
        return setGeometryPart(component, name, value);
    // Tag is stored as the int dynamic property "Tag", which TFrmFastCut also reads from its rows
    // and sound buttons. A value outside the int range fails.
    if (sameName(name, "Tag")) {
        const auto n = parseInteger(value);
        if (!n || *n < INT_MIN || *n > INT_MAX)
            return PropertyResult::Failed;
        component->setProperty("Tag", int(*n));
        return PropertyResult::Applied;
    }
    if (sameName(name, "Color"))
        return setColor(component, value);
    // Items on a control that is neither a combo box nor a list widget falls through, so a
    // QStringList property named items can still take it.
    if (sameName(name, "Items")) {
        const PropertyResult items = setItems(component, value);
        if (items != PropertyResult::Ignored)
            return items;
    }

    // A property of the control's own class of that name (a custom control
    // may well publish a Caption or Items of its own).
    if (const auto own = setQtProperty(component, name, value))
        return *own;

    // Aliases are tried only after the pack's own name matched no property.
    auto* widget = qobject_cast<QWidget*>(component);
    const char* alias = nullptr;
    // Caption is chosen in this order: a top-level window gets windowTitle, a control with a
    // writable title (a group box) gets title, and any other non-entry control gets text. Entry
    // controls get no alias, so the entry ends as Ignored.
    if (sameName(name, "Caption")) {
        if (widget && widget->isWindow())
            alias = "windowTitle";
        else if (findWritableProperty(component, QStringLiteral("title")))
            alias = "title";
        else if (!isTextEntry(component)) // edits show a Text, not a Caption
            alias = "text";
    } else if (sameName(name, "Hint")) {
        alias = "toolTip";
    } else if (sameName(name, "Text")) {
        // Text goes to currentText on controls that have one (combo boxes) and to plainText
        // otherwise. A line edit's own text property has already matched above.
        alias = findWritableProperty(component, QStringLiteral("currentText")) ? "currentText" : "plainText";
    }
    if (alias) {
        // An alias the control lacks gives nullopt here and so ends as Ignored.
        if (const auto r = setQtProperty(component, QLatin1String(alias), value))
            return *r;
    }
    return PropertyResult::Ignored;
}

void ApplyLanguagePack(QWidget* window, const QString& packPath)
{
    // A window without an objectName has no section to read.
    if (!window || window->objectName().isEmpty())
        return;
    // The language is the pack file's name without its extensions; it picks the code page used to
    // read the file.
    const QString language = QFileInfo(packPath).completeBaseName();
    const QList<platform::IniEntry> entries =
        platform::IniFile(packPath, LegacyCodePageFor(language)).ReadSectionValues(window->objectName());
    for (const platform::IniEntry& entry : entries) {
        // The key is split at its first dot: "BtnOk.Caption" gives component "BtnOk" and property
        // "Caption". "Caption" alone applies to the window itself.
        const qsizetype dot = entry.key.indexOf(QLatin1Char('.'));
        const QString componentName = dot < 0 ? QString() : entry.key.left(dot).trimmed();
        const QString propertyName = dot < 0 ? entry.key : entry.key.mid(dot + 1).trimmed();
        QObject* component = window;
        if (!componentName.isEmpty()) {
            component = FindComponent(window, componentName);
            // An entry for a component the window lacks is skipped without ending the section.
            if (!component)
                continue;
        }
        // A failing entry ends the section; the window opens with what is set.
        if (SetPropertyFromText(component, propertyName, entry.value) == PropertyResult::Failed)
            return;
    }
}

void LoadLanguage(QWidget* window, const QString& languageName)
{
    if (!window)
        return;
    // An empty language name reads no pack, but the window still gets that language's font.
    if (!languageName.isEmpty())
        ApplyLanguagePack(window, PackPath(languageName));
    const QFont font = LanguageFont(languageName);
    window->setFont(font);
    // Each label named in OwnFontLabelNames has its current font changed to the window font's
    // family only.
    for (const QString& label : OwnFontLabelNames())
        SetChildFontFamily(window, label, font.family());
}

} // namespace core
