// Snipwell entry point. Until the mode launcher exists, the program opens the
// encoding settings dialog for a 640x480, 25 frames/s source and, after OK,
// prints the format and the two summaries, one per line.
#include "core/EncodingSettings.h"
#include "core/LanguagePack.h"
#include "core/Options.h"
#include "core/TFrmMyEncode.h"
#include "core/TimeText.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    core::RegisterFontSubstitutions();
    core::SetAppFolder(QString()); // the executable's folder

    core::LanguageSwitcher languages;
    languages.BuildLanguageNames();
    languages.StartLanguage(core::OptionsFile().ReadLanguage());

    constexpr int width = 640, height = 480, frameRate = 25;
    core::EncodingSettings settings = core::DefaultEncodingSettings();
    core::AdaptToSource(settings, width, height, frameRate);
    const bool accepted = core::EditEncodingSettings(settings, width, height, frameRate);
    core::DestroyEncodingSettingsDialog();
    if (!accepted)
        return 1;

    QTextStream out(stdout);
    out << settings.Format << '\n' << core::VideoSummary(settings) << '\n' << core::AudioSummary(settings) << '\n';
    return 0;
}
