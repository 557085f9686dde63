#include "core/LanguagePack.h"

#include "core/AppPaths.h"
#include "core/Messages.h"
#include "core/TimeText.h"
#include "platform/IniFile.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <climits>
#include <functional>
#include <optional>
#include <utility>

namespace core {

namespace {

const QString kChinese = QStringLiteral("Chinese");
const QString kItemSeparator = QStringLiteral("||");
constexpr QSize kFlagSize(18, 13);

QString folderOrDefault(const QString& folder)
{
    if (folder.isEmpty())
        return LanguagesFolder();
    QString f = QDir::toNativeSeparators(folder);
    if (!f.endsWith(QDir::separator()))
        f += QDir::separator();
    return f;
}

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Delphi-style trim: blanks and control characters at both ends.
QString trimBlanksAndControls(const QString& s)
{
    auto drop = [](QChar c) { return c.unicode() <= 0x20 || c.category() == QChar::Other_Control || c.isSpace(); };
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
    return !name.isEmpty();
}

std::optional<qlonglong> parseInteger(const QString& value)
{
    bool ok = false;
    const qlonglong n = value.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return n;
}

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
    if (isEnum)
        return PropertyResult::Ignored;
    if (isIntegerType(typeId)) {
        const auto n = parseInteger(value);
        if (!n)
            return PropertyResult::Failed;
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
    if (const auto p = findWritableProperty(object, name)) {
        QMetaProperty prop = *p;
        return writeByKind(prop.metaType().id(), prop.isEnumType(),
                           [&](const QVariant& v) { return prop.write(object, v); }, value);
    }
    // Dynamic properties a window gave its controls.
    for (const QByteArray& dyn : object->dynamicPropertyNames()) {
        if (name.compare(QString::fromLatin1(dyn), Qt::CaseInsensitive) != 0)
            continue;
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

bool isTextEntry(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object)
           || qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object)
           || qobject_cast<const QComboBox*>(object);
}

PropertyResult setItems(QObject* object, const QString& value)
{
    QStringList lines;
    SplitText(value, kItemSeparator, lines);
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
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

PropertyResult setGeometryPart(QObject* object, const QString& part, const QString& value)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return PropertyResult::Ignored;
    const auto n = parseInteger(value);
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
    const auto n = parseInteger(value);
    if (!n)
        return PropertyResult::Failed;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || *n < 0 || *n > 0xFFFFFF)
        return PropertyResult::Ignored;
    const QColor color(int(*n & 0xFF), int((*n >> 8) & 0xFF), int((*n >> 16) & 0xFF));
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
    return PropertyResult::Applied;
}

QObject* findComponent(QWidget* window, const QString& name)
{
    const QList<QObject*> children = window->findChildren<QObject*>();
    for (QObject* child : children) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

QPixmap flagPixmap(const QString& path, const QPixmap& placeholder)
{
    QImage image;
    if (!QFileInfo(path).isFile() || !image.load(path) || image.isNull()) {
        if (!placeholder.isNull())
            return placeholder;
        QPixmap blank(kFlagSize);
        blank.fill(Qt::transparent);
        return blank;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = 0;
        }
    }
    if (image.size() != kFlagSize)
        image = image.scaled(kFlagSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

void setChildText(QWidget* window, const char* name, const QString& text)
{
    if (QObject* child = findComponent(window, QLatin1String(name)))
        SetPropertyFromText(child, QStringLiteral("Caption"), text);
}

void setChildFontFamily(QWidget* window, const QString& name, const QString& family)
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

} // namespace

QString& CurrentLanguage()
{
    static QString language;
    return language;
}

QString LanguagesFolder()
{
    return DataFolder() + QStringLiteral("Languages") + QDir::separator();
}

QString PackPath(const QString& name, const QString& folder)
{
    return folderOrDefault(folder) + name + QStringLiteral(".isl");
}

QString FlagPath(const QString& name, const QString& folder)
{
    return folderOrDefault(folder) + name + QStringLiteral(".bmp");
}

QByteArray LegacyCodePageFor(const QString& languageName)
{
    return languageName == kChinese ? QByteArray("GB18030") : QByteArray("Windows-1252");
}

QStringList ReadLanguageIndex(const QString& folder)
{
    const QString dir = folderOrDefault(folder);
    QFile file(dir + QStringLiteral("Lug.idx"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = platform::IniFile::DecodeText(file.readAll(), "Windows-1252");
    QStringList names;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& line : normalized.split(QLatin1Char('\n'))) {
        const QString name = trimBlanksAndControls(line);
        if (!isLanguageIdentifier(name) || names.contains(name))
            continue;
        if (!QFileInfo(PackPath(name, dir)).isFile())
            continue;
        names.append(name);
    }
    return names;
}

void LoadMessages(const QString& packPath, MessageTexts& texts)
{
    const QString language = QFileInfo(packPath).completeBaseName();
    const QList<platform::IniEntry> entries =
        platform::IniFile(packPath, LegacyCodePageFor(language)).ReadSectionValues(QStringLiteral("Messages"));
    for (const QString& key : MessageKeys()) {
        QString* field = MessageField(texts, key);
        *field = MessageDefault(key);
        for (const platform::IniEntry& e : entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                *field = e.value;
                break;
            }
        }
    }
}

void LoadMessages(const QString& packPath)
{
    LoadMessages(packPath, Messages());
}

PropertyResult SetPropertyFromText(QObject* component, const QString& propertyName, const QString& value)
{
    if (!component)
        return PropertyResult::Ignored;
    const QString name = propertyName.trimmed();
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        return PropertyResult::Ignored;

    // Geometry, tag and colour first: Qt's width/height are read-only and
    // the others have no Qt property of that name.
    if (sameName(name, "Width") || sameName(name, "Height") || sameName(name, "Left") || sameName(name, "Top"))
        return setGeometryPart(component, name, value);
    if (sameName(name, "Tag")) {
        const auto n = parseInteger(value);
        if (!n || *n < INT_MIN || *n > INT_MAX)
            return PropertyResult::Failed;
        component->setProperty("Tag", int(*n));
        return PropertyResult::Applied;
    }
    if (sameName(name, "Color"))
        return setColor(component, value);
    if (sameName(name, "Items")) {
        const PropertyResult items = setItems(component, value);
        if (items != PropertyResult::Ignored)
            return items;
    }

    // A property of the control's own class of that name (a custom control
    // may well publish a Caption or Items of its own).
    if (const auto own = setQtProperty(component, name, value))
        return *own;

    auto* widget = qobject_cast<QWidget*>(component);
    const char* alias = nullptr;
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
        alias = findWritableProperty(component, QStringLiteral("currentText")) ? "currentText" : "plainText";
    }
    if (alias) {
        if (const auto r = setQtProperty(component, QLatin1String(alias), value))
            return *r;
    }
    return PropertyResult::Ignored;
}

void ApplyLanguagePack(QWidget* window, const QString& packPath)
{
    if (!window || window->objectName().isEmpty())
        return;
    const QString language = QFileInfo(packPath).completeBaseName();
    const QList<platform::IniEntry> entries =
        platform::IniFile(packPath, LegacyCodePageFor(language)).ReadSectionValues(window->objectName());
    for (const platform::IniEntry& entry : entries) {
        const qsizetype dot = entry.key.indexOf(QLatin1Char('.'));
        const QString componentName = dot < 0 ? QString() : entry.key.left(dot).trimmed();
        const QString propertyName = dot < 0 ? entry.key : entry.key.mid(dot + 1).trimmed();
        QObject* component = window;
        if (!componentName.isEmpty()) {
            component = findComponent(window, componentName);
            if (!component)
                continue;
        }
        // A failing entry ends the section; the window opens with what is set.
        if (SetPropertyFromText(component, propertyName, entry.value) == PropertyResult::Failed)
            return;
    }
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

void LoadLanguage(QWidget* window, const QString& languageName)
{
    if (!window)
        return;
    if (!languageName.isEmpty())
        ApplyLanguagePack(window, PackPath(languageName));
    const QFont font = LanguageFont(languageName);
    window->setFont(font);
    for (const QString& label : OwnFontLabelNames())
        setChildFontFamily(window, label, font.family());
}

void RegisterFontSubstitutions()
{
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

LanguageSwitcher::LanguageSwitcher(QString languagesFolder) : folder_(folderOrDefault(languagesFolder)) {}

void LanguageSwitcher::BuildLanguageNames(const QPixmap& placeholderFlag)
{
    names_ = ReadLanguageIndex(folder_);
    flags_.clear();
    for (const QString& name : names_)
        flags_.append(flagPixmap(FlagPath(name, folder_), placeholderFlag));
}

bool LanguageSwitcher::SwitchLanguage(const QString& name, QWidget* launcher)
{
    const int index = names_.indexOf(name);
    if (index < 0 || name == CurrentLanguage())
        return false;
    CurrentLanguage() = name;
    const QString pack = PackPath(name, folder_);
    LoadMessages(pack);
    appTitle_ = AppTitleFor(name);
    QGuiApplication::setApplicationDisplayName(appTitle_);
    if (!launcher)
        return true;

    ApplyLanguagePack(launcher, pack);
    if (auto* flag = qobject_cast<QLabel*>(findComponent(launcher, QStringLiteral("Language"))))
        flag->setPixmap(flags_.value(index));
    QFont font = launcher->font();
    font.setFamily(LanguageFont(name).family());
    launcher->setFont(font);
    setChildText(launcher, "LabelTitle", appTitle_ + QLatin1Char(' ') + QLatin1String(AppVersion));
    for (const char* child : {"BtnCut", "BtnJoin", "LabelTitle"})
        setChildFontFamily(launcher, QLatin1String(child), font.family());
    setChildText(launcher, "LabelWizard", Messages().MS_WizardInfo1);
    return true;
}

void LanguageSwitcher::StartLanguage(const QString& languageFromOptions, QWidget* launcher)
{
    const QString name = languageFromOptions.trimmed().isEmpty() ? QStringLiteral("English") : languageFromOptions;
    CurrentLanguage().clear();
    SwitchLanguage(name, launcher);
}

} // namespace core
