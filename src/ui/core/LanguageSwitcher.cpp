/*
 * Loads the language list and flag pictures, then switches the application's language on request.
 * flags_ stays index-aligned with names_, so a name's index finds its flag. A switch updates the
 * shared current language and the messages first. Only then, if a launcher window is given, does
 * it rewrite that window's pack texts, flag, font and title labels.
 */
#include "ui/core/LanguageSwitcher.h"

#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "ui/core/WindowLanguage.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>

namespace core {

namespace {

constexpr QSize kFlagSize(18, 13);

QPixmap flagPixmap(const QString& path, const QPixmap& placeholder)
{
    QImage image;
    // A missing, unreadable or empty file yields the placeholder, or a transparent 18 x 13 pixmap
    // when the placeholder is null.
    if (!QFileInfo(path).isFile() || !image.load(path) || image.isNull()) {
        if (!placeholder.isNull())
            return placeholder;
        QPixmap blank(kFlagSize);
        blank.fill(Qt::transparent);
        return blank;
    }
    // ARGB32 lets each scan line be read as QRgb; pure magenta becomes fully transparent whatever
    // its alpha byte holds.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                line[x] = 0;
        }
    }
    // Scaling ignores the aspect ratio, so every flag comes out exactly 18 x 13.
    if (image.size() != kFlagSize)
        image = image.scaled(kFlagSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

void setChildText(QWidget* window, const char* name, const QString& text)
{
    // A child that cannot be found is skipped silently.
    if (QObject* child = FindComponent(window, QLatin1String(name)))
        SetPropertyFromText(child, QStringLiteral("Caption"), text);
}

} // namespace

LanguageSwitcher::LanguageSwitcher(QString languagesFolder) : folder_(LanguagesFolderOr(languagesFolder)) {}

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
    // Returning early for the current name avoids reloading the messages and reapplying the pack.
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
    if (auto* flag = qobject_cast<QLabel*>(FindComponent(launcher, QStringLiteral("Language"))))
        flag->setPixmap(flags_.value(index));
    QFont font = launcher->font();
    font.setFamily(LanguageFont(name).family());
    launcher->setFont(font);
    setChildText(launcher, "LabelTitle", appTitle_ + QLatin1Char(' ') + QLatin1String(AppVersion));
    for (const char* child : {"BtnCut", "BtnJoin", "LabelTitle"})
        SetChildFontFamily(launcher, QLatin1String(child), font.family());
    setChildText(launcher, "LabelWizard", Messages().MS_WizardInfo1);
    return true;
}

void LanguageSwitcher::StartLanguage(const QString& languageFromOptions, QWidget* launcher)
{
    const QString name = languageFromOptions.trimmed().isEmpty() ? QStringLiteral("English") : languageFromOptions;
    // Cleared so that the switch is not skipped when the options name equals the language already
    // current. A name of only spaces counts as empty; any other name is used as given and must
    // match a listed name exactly.
    CurrentLanguage().clear();
    SwitchLanguage(name, launcher);
}

} // namespace core
