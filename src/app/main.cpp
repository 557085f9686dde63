// Snipwell entry point: the mode launcher, or straight into an editor when
// files are given (see app/CommandLine.h).
#include "app/CommandLine.h"
#include "app/TFrmCutJoin.h"
#include "core/LanguagePack.h"
#include "core/TimeText.h"
#include "ui/media/DesktopPlayerOutputs.h"
#include "ui/platform/QtMessageBoxes.h"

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
    case app::CommandLine::Action::Cut:
    case app::CommandLine::Action::Join:
        // The editors are not in this build yet.
        std::fprintf(stderr, "snipwell: the %s editor is not available in this build\n",
                     line.action == app::CommandLine::Action::Cut ? "cut" : "join");
        return 2;
    case app::CommandLine::Action::Launcher:
        break;
    }

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/AppIcon.png")));
    core::RegisterFontSubstitutions();
    core::SetAppFolder(QString()); // the executable's folder
    media::InstallDesktopPlayerOutputs();

    platform::QtMessageBoxes boxes;
    app::TFrmCutJoin launcher(boxes, {}, {});
    launcher.show();
    return app.exec();
}
