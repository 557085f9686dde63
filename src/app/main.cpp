// Snipwell entry point: the mode launcher, or straight into an editor when
// files are given (see app/CommandLine.h).
#include "app/CommandLine.h"
#include "app/CutEditorRunner.h"
#include "app/JoinEditorRunner.h"
#include "app/TFrmCutJoin.h"
#include "core/LanguagePack.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "ui/core/LanguageSwitcher.h"
#include "ui/media/DesktopPlayerOutputs.h"
#include "ui/platform/QtFileDialogs.h"
#include "ui/platform/QtMessageBoxes.h"
#include "ui/platform/QtShell.h"

#include <QApplication>
#include <QIcon>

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
        std::fprintf(stderr, "snipwell: %s\nTry 'snipwell --help'.\n", line.error.toLocal8Bit().constData());
        return 2;
    case app::CommandLine::Action::Join:
    case app::CommandLine::Action::Cut:
    case app::CommandLine::Action::Launcher:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/AppIcon.png")));
    core::RegisterFontSubstitutions();
    core::SetAppFolder(QString()); // the executable's folder
    media::InstallDesktopPlayerOutputs();

    platform::QtMessageBoxes boxes;
    platform::QtFileDialogs dialogs;
    platform::QtShell shell;
    const cut::TFrmFastCut::Services cutServices{boxes, dialogs, shell};
    const join::TFrmFastJoin::Services joinServices{boxes, dialogs, shell};
    // Started straight into an editor: the language of the run is the one
    // Options.ini names, as the launcher would have set it.
    if (line.action != app::CommandLine::Action::Launcher) {
        core::LanguageSwitcher languages;
        languages.BuildLanguageNames();
        languages.StartLanguage(core::OptionsFile().ReadLanguage(), nullptr);
    }
    // Straight into the cutter: the program ends when it closes.
    if (line.action == app::CommandLine::Action::Cut) {
        app::RunCutEditor(cutServices, line.files.value(0));
        return 0;
    }

    // Straight into the joiner with the files, in order; it ends the program too.
    if (line.action == app::CommandLine::Action::Join) {
        app::RunJoinEditor(joinServices, line.files, [](const QStringList& failed) {
            for (const QString& file : failed)
                std::fprintf(stderr, "snipwell: cannot open %s\n", file.toLocal8Bit().constData());
        });
        return 0;
    }

    app::TFrmCutJoin launcher(
        boxes, [&] { app::RunCutEditor(cutServices); }, [&] { app::RunJoinEditor(joinServices); });
    launcher.show();
    return app.exec();
}
