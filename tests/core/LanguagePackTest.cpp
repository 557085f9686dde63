/*
 * Tests how language packs reach the program: reading the index of available languages, applying a
 * pack's entries to a window's controls, setting one typed property from text, loading message
 * texts with English fallbacks, handling fonts, and the launcher's language switcher. Packs are
 * INI-style files. A section is named after a window's objectName, and its keys are
 * "Component.Property", or a bare "Property" for the window itself. The message texts, the current
 * language and the app folder are process-wide state. Several tests change that state, and the
 * LanguageState fixture resets all three after each test.
 */
#include "core/LanguagePack.h"

#include "core/Messages.h"
#include "core/TimeText.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "ui/core/LanguageSwitcher.h"
#include "ui/core/WindowLanguage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ASSERT_TRUE here returns only from this helper, so a failed open lets the test run on. Truncate
// matters because some tests rewrite the same file in a loop, and a shorter new content must not
// keep the tail of the old one.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Restores the run's shared language state after a test.
class LanguageState : public ::testing::Test {
protected:
    // Each test starts with built-in English messages, no current language and no app folder.
    // Without this reset a language left current by one test would make a later SwitchLanguage to
    // that name return false and change nothing.
    void TearDown() override
    {
        core::Messages() = core::MessageTexts{};
        core::CurrentLanguage().clear();
        core::SetAppFolder({});
    }
};

// A window shaped like the encoding settings dialog, enough for pack entries.
struct TestWindow {
    // Every widget and the action are parented to the window, so the unique_ptr owns them all. The
    // raw pointers are valid only while the window lives. The object names are the component names
    // that pack entries use. The line edit sits inside the group box, not directly in the window.
    // The label gets its own bold 12-point font so that LoadLanguage can be shown to keep a
    // control's own size and weight.
    explicit TestWindow(const QString& name)
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(name);
        window->setWindowTitle("Built in");
        ok = new QPushButton("OK", window.get());
        ok->setObjectName("BtnOk");
        cancel = new QPushButton("Cancel", window.get());
        cancel->setObjectName("BtnCancel");
        video = new QLabel("Video", window.get());
        video->setObjectName("LabelVideo");
        QFont bold("Tahoma", 12);
        bold.setBold(true);
        video->setFont(bold);
        channels = new QComboBox(window.get());
        channels->setObjectName("ComboBoxAudioChannel");
        group = new QGroupBox("Group", window.get());
        group->setObjectName("GroupBox1");
        edit = new QLineEdit("typed", group);
        edit->setObjectName("EditName");
        slider = new QSlider(window.get());
        slider->setObjectName("TrackBarA");
        list = new QListWidget(window.get());
        list->setObjectName("ListBox1");
        action = new QAction("Play", window.get());
        action->setObjectName("PM_Play");
    }
    std::unique_ptr<QWidget> window;
    QPushButton* ok;
    QPushButton* cancel;
    QLabel* video;
    QComboBox* channels;
    QGroupBox* group;
    QLineEdit* edit;
    QSlider* slider;
    QListWidget* list;
    QAction* action;
};

// A control publishing list and text properties of its own.
class ListHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines MEMBER lines)
    Q_PROPERTY(QString Caption MEMBER caption)
    Q_PROPERTY(bool Flag MEMBER flag)
public:
    // MEMBER properties are reached only through the meta-object. The test sets them as "lines"
    // and "Caption", so property names match regardless of case even on a plain QObject.
    QStringList lines;
    QString caption;
    bool flag = false;
};

// Points at the packs in the source tree. The last test instead uses the copies the build places
// beside the program, found through LanguagesFolder.
QString shippedLanguages() { return testsupport::sourceDir() + "/resources/Languages"; }

} // namespace

using core::PropertyResult;

// Names come from Lug.idx in file order, trimmed. A name is kept only if its .isl pack exists in
// the same folder. Chinese has a pack but is not listed, so the list comes from the index, not
// from scanning the folder.
TEST_F(LanguageState, LugIdxListsOnlyNamesWithAPack)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("English.isl"), "[Messages]\n");
    writeBytes(dir.filePath("Chinese.isl"), "[Messages]\n");
    // English is padded with spaces, followed by a blank line and by French, which has no pack;
    // only English survives.
    writeBytes(dir.filePath("Lug.idx"), "  English  \r\n\r\nFrench\r\n");
    EXPECT_EQ(core::ReadLanguageIndex(dir.path()), QStringList{"English"});

    // Both names here have packs, so only the index content decides each result. The cases cover:
    // CR-only line ends, a last line without a line end, a leading BOM with tab and control
    // characters stripped, a repeated name kept once, empty input, and binary bytes giving
    // nothing.
    const struct {
        QByteArray idx;
        QStringList names;
    } cases[] = {
        {"English\rChinese\r", {"English", "Chinese"}},
        {"English\nChinese", {"English", "Chinese"}},
        {"\xEF\xBB\xBF\tChinese\x01\r\n English\x7f\n", {"Chinese", "English"}},
        {"English\nEnglish\n", {"English"}},
        // Names become file and menu item names: no paths, no blanks inside.
        {"../English\nEng lish\n.\n", {}},
        {"", {}},
        {QByteArray("\x00\xff\xfe\n", 4), {}},
    };
    for (const auto& c : cases) {
        writeBytes(dir.filePath("Lug.idx"), c.idx);
        // The failure message prints the index as hex because several cases hold unprintable
        // bytes.
        EXPECT_EQ(core::ReadLanguageIndex(dir.path()), c.names) << c.idx.toHex().toStdString();
    }

    // No index file and a directory named Lug.idx both give an empty list, not an error.
    QTemporaryDir none;
    EXPECT_TRUE(core::ReadLanguageIndex(none.path()).isEmpty());
    ASSERT_TRUE(QDir(none.path()).mkdir("Lug.idx"));
    EXPECT_TRUE(core::ReadLanguageIndex(none.path()).isEmpty());
}

// Spaces around the dot, the key and the value are trimmed, so "  BtnOk . Caption  = Go" applies.
// An entry naming an unknown control is skipped and later entries still apply. An entry whose
// value cannot be converted (Width=abc) stops the rest of its section, so BtnCancel keeps
// "Cancel". FrmMyEncode's section has no bare Caption, so the title stays.
TEST_F(LanguageState, PackEntryTable)
{
    QTemporaryDir dir;
    const QString pack = dir.filePath("English.isl");
    writeBytes(pack,
               "[FrmMyEncode]\n"
               "  BtnOk . Caption  = Go\n"
               "NoSuchControl.Caption=x\n"
               "LabelVideo.Caption=Picture\n"
               "BtnOk.Width=abc\n"
               "BtnCancel.Caption=never applied\n"
               "[FrmFastJoinQuery]\n"
               "Caption=Join videos\n");
    TestWindow encode("FrmMyEncode");
    core::ApplyLanguagePack(encode.window.get(), pack);
    EXPECT_EQ(encode.ok->text(), "Go");
    EXPECT_EQ(encode.video->text(), "Picture"); // after an unknown control
    EXPECT_EQ(encode.cancel->text(), "Cancel"); // after the failing entry
    EXPECT_EQ(encode.window->windowTitle(), "Built in");

    // A dotless key applies to the window itself. Entries in another window's section never reach
    // this window's controls, so BtnOk keeps "OK".
    TestWindow join("FrmFastJoinQuery");
    core::ApplyLanguagePack(join.window.get(), pack);
    EXPECT_EQ(join.window->windowTitle(), "Join videos");
    EXPECT_EQ(join.ok->text(), "OK");

    // A window the pack has no section for keeps its texts; so does a missing pack.
    TestWindow other("FrmCutJoin");
    core::ApplyLanguagePack(other.window.get(), pack);
    core::ApplyLanguagePack(other.window.get(), dir.filePath("Missing.isl"));
    EXPECT_EQ(other.ok->text(), "OK");
    EXPECT_EQ(other.window->windowTitle(), "Built in");
}

// Property names match regardless of case. Caption maps to each class's visible text: window
// title, button or label text, group box title, action text. A line edit has no Caption but takes
// Text. Hint sets the tool tip. Items replaces a list from "||"-separated parts, dropping the
// empty part after a trailing separator. Integers may have surrounding spaces and a sign.
// Booleans, fonts, dotted names, enumerations, unknown names and a null object give Ignored; text
// that will not convert gives Failed.
TEST_F(LanguageState, SetPropertyFromTextKinds)
{
    TestWindow w("FrmTest");
    w.channels->addItems({"x", "y"});
    w.channels->setCurrentIndex(1);
    // A known starting rectangle lets Width, Height, Left and Top each be shown to replace only
    // their own part, ending at QRect(-4, 7, 120, 30).
    w.ok->setGeometry(10, 20, 75, 25);

    const struct {
        QObject* component;
        const char* property;
        const char* value;
        PropertyResult result;
    } cases[] = {
        {w.window.get(), "caption", "Window title", PropertyResult::Applied},
        {w.ok, "CAPTION", "Go", PropertyResult::Applied},
        {w.video, "Caption", "Heading", PropertyResult::Applied},
        {w.group, "Caption", "Frame", PropertyResult::Applied},
        {w.action, "Caption", "Play it", PropertyResult::Applied},
        {w.edit, "Caption", "not a caption", PropertyResult::Ignored},
        {w.edit, "Text", "new text", PropertyResult::Applied},
        {w.slider, "Hint", "Volume", PropertyResult::Applied},
        {w.channels, "Items", "Auto||Mono||Stereo", PropertyResult::Applied},
        {w.list, "items", "a||b||", PropertyResult::Applied},
        {w.ok, "Width", "120", PropertyResult::Applied},
        {w.ok, "Height", " 30 ", PropertyResult::Applied},
        {w.ok, "Left", "-4", PropertyResult::Applied},
        {w.ok, "Top", "7", PropertyResult::Applied},
        {w.ok, "Tag", "3", PropertyResult::Applied},
        {w.video, "Color", "16711680", PropertyResult::Applied}, // 0x00FF0000: blue
        {w.slider, "Maximum", "200", PropertyResult::Applied},
        {w.slider, "maximum", "2x", PropertyResult::Failed},
        {w.ok, "Width", "abc", PropertyResult::Failed},
        {w.ok, "Tag", "", PropertyResult::Failed},
        {w.video, "Color", "clRed", PropertyResult::Failed},
        {w.ok, "Enabled", "False", PropertyResult::Ignored},  // a boolean: other kind
        {w.ok, "Font", "Arial", PropertyResult::Ignored},     // not a simple kind
        {w.ok, "Font.Name", "Arial", PropertyResult::Ignored}, // nested
        {w.ok, "NoSuchProperty", "1", PropertyResult::Ignored},
        {w.slider, "Orientation", "1", PropertyResult::Ignored}, // enumeration
        {nullptr, "Caption", "x", PropertyResult::Ignored},
    };
    // The cases run in order on the same widgets. A failed case leaves the earlier value: Width
    // stays 120 after "abc", and the maximum stays 200 after "2x".
    for (const auto& c : cases)
        EXPECT_EQ(core::SetPropertyFromText(c.component, c.property, c.value), c.result)
            << (c.component ? c.component->objectName().toStdString() : "null") << "." << c.property << "=" << c.value;

    EXPECT_EQ(w.window->windowTitle(), "Window title");
    EXPECT_EQ(w.ok->text(), "Go");
    EXPECT_EQ(w.video->text(), "Heading");
    EXPECT_EQ(w.group->title(), "Frame");
    EXPECT_EQ(w.action->text(), "Play it");
    EXPECT_EQ(w.edit->text(), "new text");
    EXPECT_EQ(w.slider->toolTip(), "Volume");
    EXPECT_EQ(w.slider->maximum(), 200);
    QStringList items;
    for (int i = 0; i < w.channels->count(); ++i)
        items << w.channels->itemText(i);
    EXPECT_EQ(items, (QStringList{"Auto", "Mono", "Stereo"}));
    // The combo box keeps current index 1 after its two items are replaced by three.
    EXPECT_EQ(w.channels->currentIndex(), 1);
    ASSERT_EQ(w.list->count(), 2);
    EXPECT_EQ(w.list->item(0)->text(), "a");
    EXPECT_EQ(w.list->item(1)->text(), "b");
    EXPECT_EQ(w.ok->geometry(), QRect(-4, 7, 120, 30));
    EXPECT_EQ(w.ok->property("Tag").toInt(), 3);
    // The integer 16711680, which is 0xFF0000, comes out as QColor(0, 0, 255). So the number's
    // lowest byte is red and its highest is blue. Auto-fill is switched on so the palette colour
    // is actually painted.
    EXPECT_EQ(w.video->palette().color(w.video->backgroundRole()), QColor(0, 0, 255));
    EXPECT_TRUE(w.video->autoFillBackground());
    // Enabled=False was Ignored, so the button is still enabled.
    EXPECT_TRUE(w.ok->isEnabled());

    // On a class with no special handling, string-list and string properties are still set by
    // their type, while the bool property is Ignored and stays false.
    ListHolder holder;
    EXPECT_EQ(core::SetPropertyFromText(&holder, "lines", "a||b||"), PropertyResult::Applied);
    EXPECT_EQ(holder.lines, (QStringList{"a", "b"}));
    EXPECT_EQ(core::SetPropertyFromText(&holder, "Caption", "own"), PropertyResult::Applied);
    EXPECT_EQ(holder.caption, "own");
    EXPECT_EQ(core::SetPropertyFromText(&holder, "Flag", "1"), PropertyResult::Ignored);
    EXPECT_FALSE(holder.flag);
}

// The section and key names match regardless of case. A present but empty value stays empty and
// does not fall back. One pair of surrounding double quotes is removed, and spaces around '=' are
// trimmed.
TEST_F(LanguageState, LoadMessagesTakesPackTextsElseEnglish)
{
    QTemporaryDir dir;
    const QString pack = dir.filePath("Test.isl");
    writeBytes(pack,
               "[messages]\n"
               "ms_ok=Fine\n"
               "MS_Info=\n"
               "MS_Error=\"Failure\"\n"
               "MS_Process = 1% / 2%\n");
    core::MessageTexts texts;
    // The stale value shows that LoadMessages resets every field to its English default before or
    // while reading, not only the fields the pack names.
    texts.MS_Cancel = "stale";
    core::LoadMessages(pack, texts);
    EXPECT_EQ(texts.MS_Ok, "Fine");
    EXPECT_EQ(texts.MS_Info, ""); // present but empty: not the default
    EXPECT_EQ(texts.MS_Error, "Failure");
    EXPECT_EQ(texts.MS_Process, "1% / 2%");
    EXPECT_EQ(texts.MS_Cancel, "Cancel");
    EXPECT_EQ(texts.MS_WizardInfo3, "Join multiple video files");

    // Missing, empty, unreadable and garbage packs give the English defaults.
    writeBytes(dir.filePath("Empty.isl"), "");
    // The explicit length of 20 is needed because the literal holds NUL bytes, and a QByteArray
    // built from a plain char pointer would stop at the first one.
    writeBytes(dir.filePath("Garbage.isl"), QByteArray("\x00\xff[Messages\x00]\n\xfe=\n=MS_Ok\n", 20));
    ASSERT_TRUE(QDir(dir.path()).mkdir("Folder.isl"));
    for (const char* name : {"Missing.isl", "Empty.isl", "Garbage.isl", "Folder.isl"}) {
        core::MessageTexts bad;
        bad.MS_Ok = "stale";
        core::LoadMessages(dir.filePath(name), bad);
        // MessageKeys, MessageField and MessageDefault together let the test walk every message
        // field by name instead of naming each member.
        for (const QString& key : core::MessageKeys())
            EXPECT_EQ(*core::MessageField(bad, key), core::MessageDefault(key)) << name << " " << key.toStdString();
    }

    // A Chinese pack saved in the legacy code page still reads.
    const QString legacy = dir.filePath("Chinese.isl");
    writeBytes(legacy, "[Messages]\r\nMS_Ok=\xC8\xB7\xB6\xA8\r\n");
    // The one-argument form loads into the process-wide core::Messages(), which the fixture resets
    // afterwards.
    core::LoadMessages(legacy);
    EXPECT_EQ(core::Messages().MS_Ok, QString::fromUtf8("确定"));
}

// LoadLanguage finds the pack as Languages/<name>.isl under the folder given to SetAppFolder. For
// Chinese it applies the pack and sets the window font to the Chinese family at 9 points. Controls
// with the inherited font follow it, while a control with its own font keeps its size and boldness
// and takes only the family. English with no pack leaves the texts unchanged and uses Tahoma at 8
// points.
TEST_F(LanguageState, LoadLanguageSetsFontsAndOwnFontLabels)
{
    QTemporaryDir app;
    ASSERT_TRUE(QDir(app.path()).mkdir("Languages"));
    writeBytes(app.filePath("Languages/Chinese.isl"), "[FrmMyEncode]\nBtnOk.Caption=确定\n");
    core::SetAppFolder(app.path());

    TestWindow chinese("FrmMyEncode");
    core::LoadLanguage(chinese.window.get(), "Chinese");
    EXPECT_EQ(chinese.ok->text(), QString::fromUtf8("确定"));
    EXPECT_EQ(chinese.window->font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(chinese.window->font().pointSize(), 9);
    EXPECT_EQ(chinese.ok->font().family(), QString::fromUtf8("微软雅黑"));
    // The heading keeps its size and weight and takes only the family.
    EXPECT_EQ(chinese.video->font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(chinese.video->font().pointSize(), 12);
    EXPECT_TRUE(chinese.video->font().bold());

    TestWindow english("FrmMyEncode");
    core::LoadLanguage(english.window.get(), "English"); // no English pack here
    EXPECT_EQ(english.ok->text(), "OK");
    EXPECT_EQ(english.window->font().family(), "Tahoma");
    EXPECT_EQ(english.window->font().pointSize(), 8);
    EXPECT_EQ(english.video->font().family(), "Tahoma");
    EXPECT_EQ(english.video->font().pointSize(), 12);
}

// QFontInfo reports the family the font system actually resolved, not the requested name. The last
// two checks therefore depend on the registered substitutions and on the installed fonts.
TEST_F(LanguageState, FontSubstitutionsResolveToInstalledFonts)
{
    core::RegisterFontSubstitutions();
    EXPECT_TRUE(QFont::substitutes("Tahoma").contains("DejaVu Sans", Qt::CaseInsensitive));
    EXPECT_TRUE(QFont::substitutes(QString::fromUtf8("微软雅黑")).contains("Noto Sans CJK SC", Qt::CaseInsensitive));
    // The set-up script installs both fonts, so the names resolve to them.
    EXPECT_EQ(QFontInfo(QFont("Tahoma", 8)).family(), "DejaVu Sans");
    EXPECT_TRUE(QFontInfo(core::LanguageFont("Chinese")).family().startsWith("Noto Sans CJK"))
        << QFontInfo(core::LanguageFont("Chinese")).family().toStdString();
}

// The switcher reads Lug.idx, drops French because it has no pack, and builds one flag per
// remaining name. StartLanguage and SwitchLanguage then load the chosen pack into the launcher,
// the process-wide messages and the current-language name.
TEST_F(LanguageState, SwitchLanguageDrivesTheLauncher)
{
    QTemporaryDir dir;
    writeBytes(dir.filePath("English.isl"),
               "[Messages]\nMS_WizardInfo1=Pick a mode\n[FrmCutJoin]\nBtnCut.Caption=Cut it\n");
    writeBytes(dir.filePath("Chinese.isl"),
               "[Messages]\nMS_WizardInfo1=请选择\n[FrmCutJoin]\nBtnCut.Caption=剪切\n");
    writeBytes(dir.filePath("Lug.idx"), "English\nChinese\nFrench\n");
    // The 18x13 flag is filled with magenta except pixel (0,0), which gets a distinct colour. That
    // pixel shows non-magenta pixels survive, while magenta becomes transparent.
    QImage flag(18, 13, QImage::Format_RGB32);
    flag.fill(QColor(255, 0, 255));
    flag.setPixel(0, 0, qRgb(1, 2, 3));
    ASSERT_TRUE(flag.save(dir.filePath("English.bmp"), "BMP"));

    QWidget launcher;
    launcher.setObjectName("FrmCutJoin");
    QFont launcherFont("Tahoma");
    launcherFont.setPixelSize(11);
    launcher.setFont(launcherFont);
    auto* title = new QLabel(&launcher);
    title->setObjectName("LabelTitle");
    auto* wizard = new QLabel(&launcher);
    wizard->setObjectName("LabelWizard");
    auto* flagImage = new QLabel(&launcher);
    flagImage->setObjectName("Language");
    auto* cut = new QPushButton("Cut", &launcher);
    cut->setObjectName("BtnCut");
    QFont cutFont("Tahoma");
    cutFont.setPixelSize(15);
    cut->setFont(cutFont);

    // Chinese has no .bmp, so its flag is this green placeholder, checked below.
    QPixmap placeholder(18, 13);
    placeholder.fill(Qt::green);
    core::LanguageSwitcher switcher(dir.path());
    switcher.BuildLanguageNames(placeholder);
    ASSERT_EQ(switcher.LanguageNames(), (QStringList{"English", "Chinese"}));
    ASSERT_EQ(switcher.Flags().size(), 2);
    const QImage english = switcher.Flags()[0].toImage();
    EXPECT_EQ(english.size(), QSize(18, 13));
    EXPECT_EQ(qAlpha(english.pixel(5, 5)), 0); // magenta is transparent
    // Masking with 0xFFFFFF drops the alpha byte so that only the RGB value is compared.
    EXPECT_EQ(english.pixel(0, 0) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(switcher.Flags()[1].toImage().pixel(3, 3) & 0xFFFFFF, QColor(Qt::green).rgb() & 0xFFFFFF);

    // A language that is not listed is never switched to; nothing is loaded.
    switcher.StartLanguage("French", &launcher);
    EXPECT_TRUE(core::CurrentLanguage().isEmpty());
    EXPECT_EQ(core::Messages().MS_WizardInfo1, "Please select the mode you want to use");
    EXPECT_EQ(cut->text(), "Cut");

    // An empty name reads as English.
    switcher.StartLanguage("", &launcher); // empty reads as English
    EXPECT_EQ(core::CurrentLanguage(), "English");
    // The title label gets the application title followed by a version string. AppTitle and the
    // application display name get the title alone.
    EXPECT_EQ(title->text(), "Snipwell Cutter Joiner 3.0.2.0");
    EXPECT_EQ(switcher.AppTitle(), "Snipwell Cutter Joiner");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Snipwell Cutter Joiner");
    EXPECT_EQ(wizard->text(), "Pick a mode");
    EXPECT_EQ(cut->text(), "Cut it");
    // The control named "Language" shows the current language's flag, here the English one with
    // its marked corner pixel.
    EXPECT_EQ(flagImage->pixmap().toImage().pixel(0, 0) & 0xFFFFFF, 0x010203u);

    // Switching to the language in effect does nothing.
    wizard->setText("untouched");
    EXPECT_FALSE(switcher.SwitchLanguage("English", &launcher));
    EXPECT_EQ(wizard->text(), "untouched");
    EXPECT_FALSE(switcher.SwitchLanguage("english", &launcher)); // names compare exactly
    EXPECT_EQ(core::CurrentLanguage(), "English");

    EXPECT_TRUE(switcher.SwitchLanguage("Chinese", &launcher));
    EXPECT_EQ(core::CurrentLanguage(), "Chinese");
    // Neither test pack has a LabelTitle entry, so each language's title text is set by the
    // switcher itself.
    EXPECT_EQ(title->text(), QString::fromUtf8("Kliptor(Qorvath版) 3.0.2.0"));
    EXPECT_EQ(wizard->text(), QString::fromUtf8("请选择"));
    EXPECT_EQ(cut->text(), QString::fromUtf8("剪切"));
    EXPECT_EQ(launcher.font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(launcher.font().pixelSize(), 11); // the size stays
    EXPECT_EQ(cut->font().family(), QString::fromUtf8("微软雅黑"));
    // Both pixel sizes, 11 on the launcher and 15 on the button, survive; only the family changes.
    EXPECT_EQ(cut->font().pixelSize(), 15);
    EXPECT_EQ(title->font().family(), QString::fromUtf8("微软雅黑"));
    EXPECT_EQ(core::Messages().MS_Ok, "Ok"); // missing key: English default
}

// Checks each shipped pack is valid UTF-8 and holds every message key, with no unknown keys and no
// empty values. English texts must equal the built-in defaults, and "1%"/"2%" placeholders must
// appear in a translation exactly when the default has them. Both packs must have the same window
// sections with the same keys in the same order, and each flag must be 18x13.
TEST_F(LanguageState, ShippedPacksCoverEveryMessageAndTheSameControls)
{
    const QString folder = shippedLanguages();
    EXPECT_EQ(core::ReadLanguageIndex(folder), (QStringList{"English", "Chinese"}));

    const QStringList windows{"FrmCutJoin", "FrmFastCut", "FrmFastCutQuery",
                              "FrmFastJoin", "FrmFastJoinQuery", "FrmMyEncode"};
    QMap<QString, QMap<QString, QStringList>> keysByPack;
    for (const QString& language : {QString("English"), QString("Chinese")}) {
        const QString pack = core::PackPath(language, folder);
        QFile file(pack);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Invalid UTF-8 decodes to replacement characters, so re-encoding would no longer equal
        // the bytes read.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << "not UTF-8: " << language.toStdString();

        core::MessageTexts texts;
        for (const QString& key : core::MessageKeys())
            core::MessageField(texts, key)->clear();
        core::LoadMessages(pack, texts);
        const QList<platform::IniEntry> messages = platform::IniFile(pack).ReadSectionValues("Messages");
        QStringList messageKeys;
        for (const auto& e : messages)
            messageKeys << e.key;
        for (const QString& key : core::MessageKeys()) {
            EXPECT_TRUE(messageKeys.contains(key)) << language.toStdString() << " lacks " << key.toStdString();
            EXPECT_FALSE(core::MessageField(texts, key)->isEmpty()) << key.toStdString();
            if (language == "English") {
                EXPECT_EQ(*core::MessageField(texts, key), core::MessageDefault(key)) << key.toStdString();
            }
            // Placeholders survive translation.
            for (const char* ph : {"1%", "2%"})
                EXPECT_EQ(core::MessageField(texts, key)->contains(ph), core::MessageDefault(key).contains(ph))
                    << language.toStdString() << " " << key.toStdString() << " " << ph;
        }
        // With every known key present, equal counts mean the section holds no other keys.
        EXPECT_EQ(messages.size(), core::MessageKeys().size()) << "unknown message keys in " << language.toStdString();

        const QStringList sections = platform::IniFile(pack).ReadSections();
        for (const QString& window : windows) {
            EXPECT_TRUE(sections.contains(window)) << language.toStdString() << " lacks " << window.toStdString();
            QStringList keys;
            for (const auto& e : platform::IniFile(pack).ReadSectionValues(window)) {
                EXPECT_FALSE(e.value.isEmpty()) << window.toStdString() << "." << e.key.toStdString();
                keys << e.key;
            }
            // removeDuplicates returns how many entries it removed, so zero means each key occurs
            // once.
            EXPECT_EQ(keys.removeDuplicates(), 0) << window.toStdString();
            // Keys are kept in file order, so the comparison below also requires both packs to
            // list them in the same order.
            keysByPack[language][window] = keys;
        }

        const QImage flag(core::FlagPath(language, folder));
        EXPECT_EQ(flag.size(), QSize(18, 13)) << language.toStdString();
    }
    for (const QString& window : windows)
        EXPECT_EQ(keysByPack["Chinese"][window], keysByPack["English"][window]) << window.toStdString();

    // A few of the texts the windows show in English, exactly.
    const QString english = core::PackPath("English", folder);
    const platform::IniFile pack(english);
    EXPECT_EQ(pack.ReadString("FrmMyEncode", "Caption", {}), "Encoding settings");
    EXPECT_EQ(pack.ReadString("FrmFastCutQuery", "LabelFast.Caption", {}),
              "It's fast but the video header may be a few seconds longer. The file format is the same as the "
              "original video.");
    EXPECT_EQ(pack.ReadString("FrmFastCut", "LabelStep2.Caption", {}), "Step 2 - Set video clip start and end tags");
    EXPECT_EQ(pack.ReadString("FrmFastJoin", "BtnMovedown.Hint", {}), "Move down");
}

// Uses the default-constructed switcher, which reads the copied packs, instead of the source
// folder. ErrorCaption follows whichever message texts were loaded last.
TEST_F(LanguageState, ShippedPacksApplyToTheLauncher)
{
    // The build copies the packs beside the test program.
    ASSERT_TRUE(QFileInfo(core::LanguagesFolder() + "Lug.idx").isFile());
    QWidget launcher;
    launcher.setObjectName("FrmCutJoin");
    auto* title = new QLabel(&launcher);
    title->setObjectName("LabelTitle");
    auto* join = new QPushButton("Join", &launcher);
    join->setObjectName("BtnJoin");
    core::LanguageSwitcher switcher;
    switcher.BuildLanguageNames();
    switcher.StartLanguage("Chinese", &launcher);
    EXPECT_EQ(title->text(), QString::fromUtf8("Kliptor(Qorvath版) 3.0.2.0"));
    EXPECT_EQ(join->text(), QString::fromUtf8("合并"));
    EXPECT_EQ(core::ErrorCaption(), QString::fromUtf8("错误"));
    EXPECT_TRUE(switcher.SwitchLanguage("English", &launcher));
    EXPECT_EQ(join->text(), "Join");
    EXPECT_EQ(core::ErrorCaption(), "Error");
}

#include "LanguagePackTest.moc"
