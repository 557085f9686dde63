// The shipped language packs against the real windows: every entry of a
// window's section names a control of that window and applies, the English
// pack holds exactly the window's built-in English texts, and every control
// that shows a caption or hint of its own has an entry in both packs.
#include "core/LanguagePack.h"
#include "doubles/FakeFileDialogs.h"
#include "doubles/FakeMessageBoxes.h"
#include "doubles/FakeShell.h"
#include "platform/IniFile.h"
#include "support/TestSupport.h"
#include "ui/PanelProcess.h"
#include "ui/core/WindowLanguage.h"
#include "ui/core/TFrmMyEncode.h"
#include "ui/cut/TFrmFastCut.h"
#include "ui/cut/TFrmFastCutQuery.h"
#include "ui/join/TFrmFastJoin.h"
#include "ui/join/TFrmFastJoinQuery.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

QString shippedPack(const QString& language)
{
    return core::PackPath(language, testsupport::sourceDir() + "/resources/Languages");
}

QObject* findControl(QWidget* window, const QString& name)
{
    if (name.isEmpty())
        return window;
    for (QObject* child : window->findChildren<QObject*>()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// What a Caption or Hint entry shows on a control right now.
QString shownText(QObject* object, const QString& property, bool isWindow)
{
    if (property.compare("Hint", Qt::CaseInsensitive) == 0)
        return object->property("toolTip").toString();
    if (isWindow)
        return object->property("windowTitle").toString();
    if (qobject_cast<QGroupBox*>(object))
        return object->property("title").toString();
    return object->property("text").toString();
}

struct Entry {
    QString component;
    QString property;
    QString value;
};

QList<Entry> sectionEntries(const QString& pack, const QString& section)
{
    QList<Entry> entries;
    for (const platform::IniEntry& e : platform::IniFile(pack).ReadSectionValues(section)) {
        const qsizetype dot = e.key.indexOf('.');
        entries.append({dot < 0 ? QString() : e.key.left(dot).trimmed(),
                        dot < 0 ? e.key.trimmed() : e.key.mid(dot + 1).trimmed(), e.value});
    }
    return entries;
}

// Captions and hints the window shows by itself, as "Component.Property" keys
// (the window's own title as "Caption"). Controls in codeDriven get their
// texts from the program at run time: they need no entry, and what they show
// at creation is not the pack's text.
QStringList captionKeysOf(QWidget* window, const QStringList& codeDriven)
{
    QStringList keys;
    if (!window->windowTitle().isEmpty())
        keys << "Caption";
    for (QObject* child : window->findChildren<QObject*>()) {
        const QString name = child->objectName();
        if (name.isEmpty() || name.startsWith("qt_") || codeDriven.contains(name))
            continue;
        QString caption;
        if (auto* button = qobject_cast<QAbstractButton*>(child))
            caption = button->text();
        else if (auto* label = qobject_cast<QLabel*>(child))
            caption = label->text();
        else if (auto* group = qobject_cast<QGroupBox*>(child))
            caption = group->title();
        else if (auto* action = qobject_cast<QAction*>(child))
            caption = action->isSeparator() ? QString() : action->text();
        // A glyph such as the folder button's "..." is no text to translate.
        if (std::any_of(caption.begin(), caption.end(), [](QChar c) { return c.isLetter(); }))
            keys << name + ".Caption";
        // A menu entry's tool tip is its own text unless set: menus show none.
        const QString hint = child->property("toolTip").toString();
        if (!hint.isEmpty() && !qobject_cast<QAction*>(child))
            keys << name + ".Hint";
    }
    return keys;
}

void expectPacksCoverWindow(QWidget* window, const QStringList& codeDriven = {})
{
    const QString section = window->objectName();
    ASSERT_FALSE(section.isEmpty());
    const QStringList shown = captionKeysOf(window, codeDriven);
    for (const QString language : {"English", "Chinese"}) {
        const QList<Entry> entries = sectionEntries(shippedPack(language), section);
        ASSERT_FALSE(entries.isEmpty()) << language.toStdString() << " has no section " << section.toStdString();
        QStringList packKeys;
        for (const Entry& e : entries) {
            const QString key = e.component.isEmpty() ? e.property : e.component + "." + e.property;
            packKeys << key.toLower();
            QObject* control = findControl(window, e.component);
            EXPECT_NE(control, nullptr) << language.toStdString() << ": " << section.toStdString() << " has no "
                                        << e.component.toStdString();
            if (!control)
                continue;
            if (language == QLatin1String("English") && !codeDriven.contains(e.component)) {
                EXPECT_EQ(shownText(control, e.property, control == window).toStdString(), e.value.toStdString())
                    << section.toStdString() << "." << key.toStdString() << " built-in text differs";
            }
        }
        for (const QString& key : shown)
            EXPECT_TRUE(packKeys.contains(key.toLower()))
                << language.toStdString() << " lacks " << section.toStdString() << "." << key.toStdString();

        // Every entry applies (none is ignored or stops the section).
        for (const Entry& e : entries) {
            QObject* control = findControl(window, e.component);
            if (control) {
                EXPECT_EQ(core::SetPropertyFromText(control, e.property, e.value), core::PropertyResult::Applied)
                    << language.toStdString() << " " << section.toStdString() << "." << e.component.toStdString()
                    << "." << e.property.toStdString();
            }
        }
        for (const Entry& e : entries) {
            if (QObject* control = findControl(window, e.component)) {
                EXPECT_EQ(shownText(control, e.property, control == window).toStdString(), e.value.toStdString())
                    << language.toStdString() << " " << section.toStdString() << "." << e.component.toStdString();
            }
        }
    }
}

} // namespace

TEST(PackCoverage, ProgressPanelCaptionsInBothEditorSections)
{
    for (const char* editor : {"FrmFastCut", "FrmFastJoin"}) {
        QWidget window;
        window.setObjectName(editor);
        auto* panel = new ui::PanelProcess(&window);
        // Only the panel's own controls: the rest of the editor is checked with the editor.
        for (const QString language : {"English", "Chinese"}) {
            const QList<Entry> entries = sectionEntries(shippedPack(language), editor);
            QStringList keys;
            for (const Entry& e : entries)
                keys << e.component + "." + e.property;
            // The counter is shown by the cut editor only; a join has one task.
            const QStringList codeDriven{"LabelOutPut", "LabelSpeed", QString(editor) == "FrmFastJoin" ? "LabelNum" : ""};
            for (const QString& key : captionKeysOf(panel, codeDriven))
                EXPECT_TRUE(keys.contains(key)) << language.toStdString() << " " << editor << " lacks " << key.toStdString();
        }
        const QString english = shippedPack("English");
        EXPECT_EQ(panel->BtnTaskPause()->text(), platform::IniFile(english).ReadString(editor, "BtnTaskPause.Caption", {}));
        EXPECT_EQ(panel->LabelOutPutTitle()->text(), platform::IniFile(english).ReadString(editor, "LabelOutPutTitle.Caption", {}));
        core::ApplyLanguagePack(&window, shippedPack("Chinese"));
        EXPECT_EQ(panel->LabelSpeedTitle()->text(), QString::fromUtf8("速度："));
        EXPECT_EQ(panel->BtnTaskCancel()->text(), QString::fromUtf8("取消"));
    }
}

TEST(PackCoverage, EncodingSettingsDialog)
{
    core::CurrentLanguage().clear(); // built-in texts
    core::TFrmMyEncode dialog;
    EXPECT_EQ(dialog.objectName(), "FrmMyEncode");
    // The combo boxes and size boxes are filled by the program.
    expectPacksCoverWindow(&dialog);
}

TEST(PackCoverage, JoinOptionsDialog)
{
    core::CurrentLanguage().clear();
    platform::FakeMessageBoxes boxes;
    platform::FakeShell shell;
    platform::FakeFileDialogs dialogs;
    join::TFrmFastJoinQuery dialog(boxes, shell, dialogs);
    EXPECT_EQ(dialog.objectName(), "FrmFastJoinQuery");
    expectPacksCoverWindow(&dialog);
}

TEST(PackCoverage, CutOptionsDialog)
{
    core::CurrentLanguage().clear();
    platform::FakeMessageBoxes boxes;
    platform::FakeShell shell;
    platform::FakeFileDialogs dialogs;
    cut::TFrmFastCutQuery dialog(boxes, dialogs, shell);
    EXPECT_EQ(dialog.objectName(), "FrmFastCutQuery");
    expectPacksCoverWindow(&dialog);
}

TEST(PackCoverage, CutEditor)
{
    core::CurrentLanguage().clear();
    platform::FakeMessageBoxes boxes;
    platform::FakeShell shell;
    platform::FakeFileDialogs dialogs;
    cut::TFrmFastCut editor({ boxes, dialogs, shell, nullptr, nullptr, nullptr, true });
    EXPECT_EQ(editor.objectName(), "FrmFastCut");
    // The title, the summary and the tag and position texts are written by the program.
    expectPacksCoverWindow(&editor, { "LabelTitle", "LabelItems", "LabelVideoLenInfo", "LabelTime", "LabelFromTo",
                                        "LabelOutPut", "LabelSpeed" });
}

TEST(PackCoverage, JoinEditor)
{
    core::CurrentLanguage().clear();
    platform::FakeMessageBoxes boxes;
    platform::FakeShell shell;
    platform::FakeFileDialogs dialogs;
    join::TFrmFastJoin editor(boxes, dialogs, shell);
    EXPECT_EQ(editor.objectName(), "FrmFastJoin");
    // The title, the summary, the position, the file name and the panel's
    // counter, output and speed are written by the program.
    expectPacksCoverWindow(&editor, { "LabelTitle", "LabelItems", "LabelVideoLenInfo", "LabelFileName", "LabelNum",
                                        "LabelOutPut", "LabelSpeed" });
}
