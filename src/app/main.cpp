// Snipwell entry point. Until the mode launcher exists, the program opens the
// encoding settings dialog for a 640x480, 25 frames/s source and, after OK,
// prints the format and the two summaries, one per line.
#include "app/CommandLine.h"
#include "core/EncodingSettings.h"
#include "core/LanguagePack.h"
#include "core/Options.h"
#include "core/TFrmMyEncode.h"
#include "core/TimeText.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    // --help and --version need no display, so they are answered before Qt starts.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const app::CommandLine line = app::ParseCommandLine(args);
    switch (line.action) {
    case app::CommandLine::Action::Help:
        std::fputs(app::UsageText(QStringLiteral("snipwell")).toLocal8Bit().constData(), stdout);
        return 0;
    case app::CommandLine::Action::Version:
        std::printf("%s\n", app::VersionText().toLocal8Bit().constData());
        return 0;
    case app::CommandLine::Action::Error:
        std::fprintf(stderr, "snipwell: %s\n%s", line.error.toLocal8Bit().constData(),
                     "Try 'snipwell --help'.\n");
        return 2;
    default:
        break;
    }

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
