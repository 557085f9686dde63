// The launcher's language switch: the list of usable languages with their
// flags, and the switch that loads the messages and applies the pack, title,
// fonts and hint line to the launcher window.
#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "core/LanguagePack.h"

class QWidget;

namespace core {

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
