// snipwell-player-demo FILE: a small window to try the preview player by hand.
//   --seek SECONDS        exact seek there once the file is open
//   --screenshot PNG      after the first position report (and the seek), save the window and quit
#include "media/TFFPlayer.h"
#include "ui/media/DesktopPlayerOutputs.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLineParser>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

// Clamps negative times to 0, then turns microseconds into hh:mm:ss.mmm. For example, 3723456789
// us gives 3723456 ms, which prints as 01:02:03.456.
QString timeText(int64_t us)
{
    if (us < 0)
        us = 0;
    const int64_t ms = us / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", (long long)(ms / 3600000), (long long)(ms / 60000 % 60),
        (long long)(ms / 1000 % 60), (long long)(ms % 1000));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Snipwell preview player demo");
    parser.addHelpOption();
    parser.addPositionalArgument("file", "Video file to play");
    QCommandLineOption seekOption("seek", "Exact seek to SECONDS after opening.", "seconds");
    QCommandLineOption shotOption("screenshot", "Save the window to PNG and quit.", "png");
    parser.addOption(seekOption);
    parser.addOption(shotOption);
    parser.process(app);
    // Exactly one file argument is accepted; anything else prints the usage line and exits with
    // code 2.
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: snipwell-player-demo [--seek SECONDS] [--screenshot PNG] FILE\n");
        return 2;
    }
    const QString file = parser.positionalArguments().first();

    // Desktop outputs are installed before the player is created and opened.
    media::InstallDesktopPlayerOutputs();
    QWidget window;
    window.setWindowTitle("Snipwell player demo - " + file);
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QFrame;
    panel->setObjectName("PanelPlayer");
    panel->setFixedSize(488, 289);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::black);
    panel->setPalette(pal);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    auto* bar = new QSlider(Qt::Horizontal);
    // The slider shows position as a fraction of the file's length: value = maximum * pos / length
    // (see the position handler).
    bar->setRange(0, 453);
    bar->setEnabled(false);
    layout->addWidget(bar);
    auto* info = new QLabel("00:00:00.000 / 00:00:00.000");
    layout->addWidget(info);
    auto* buttons = new QHBoxLayout;
    auto* preKey = new QPushButton("Previous keyframe");
    auto* play = new QPushButton("Play");
    auto* nextFrame = new QPushButton("Next frame");
    auto* nextKey = new QPushButton("Next keyframe");
    auto* mute = new QCheckBox("Mute");
    auto* volume = new QSlider(Qt::Horizontal);
    volume->setRange(0, 128);
    volume->setValue(64);
    for (QWidget* w : {static_cast<QWidget*>(preKey), static_cast<QWidget*>(play), static_cast<QWidget*>(nextFrame),
             static_cast<QWidget*>(nextKey), static_cast<QWidget*>(mute), static_cast<QWidget*>(volume)})
        buttons->addWidget(w);
    layout->addLayout(buttons);

    media::TFFPlayer player;
    int64_t length = 0;
    bool byteMode = false;
    bool reachedEnd = false;
    // Starts true when no --seek was given, so a screenshot can be taken on the first position
    // report; with --seek it becomes true only on the second report.
    bool seekDone = !parser.isSet(seekOption);
    int reports = 0;
    auto showPlay = [&] { play->setText(player.Paused() ? "Play" : "Pause"); };
    auto positionText = [&](int64_t pos) {
        return byteMode ? QString("%1 / %2 bytes").arg(pos).arg(length) : timeText(pos) + " / " + timeText(length);
    };

    QObject::connect(&player, &media::TFFPlayer::OnFileOpen, &window,
        [&](int64_t duration, int w, int h, int sw, int sh) {
            // Byte mode applies when the duration is negative and the file size is known; length,
            // the label and the slider then count bytes instead of microseconds.
            byteMode = duration < 0 && player.Decoder().FileSize() > 0;
            length = byteMode ? player.Decoder().FileSize() : duration;
            info->setText(positionText(0));
            bar->setEnabled(length > 0);
            // The volume slider's starting value is applied to the new file.
            player.SetAudioVolume(volume->value());
            std::printf("open: duration %lld us, frame %dx%d, on screen %dx%d, format %s, audio %s\n",
                (long long)duration, w, h, sw, sh, qPrintable(player.Decoder().FormatName()),
                player.AudioActive() ? "device" : "none (wall clock)");
            std::fflush(stdout);
            // Seconds are read as a double and turned into microseconds, so "1.5" seeks to 1500000
            // us; text that is not a number gives 0.
            if (parser.isSet(seekOption))
                player.Seek(media::sfExact, int64_t(parser.value(seekOption).toDouble() * 1e6));
        });
    QObject::connect(&player, &media::TFFPlayer::OnOpenFailed, &window, [&] {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(file), qPrintable(player.LastErrorMessage()));
        app.exit(1);
    });
    QObject::connect(&player, &media::TFFPlayer::OnPosition2, &window, [&](int64_t pts, int64_t bytes) {
        reachedEnd = false;
        const int64_t pos = byteMode ? bytes : pts;
        info->setText(positionText(pos));
        // The bar is left alone while the user drags it, so a report cannot pull it out from under
        // the mouse.
        if (length > 0 && !bar->isSliderDown()) {
            // Blocks the slider's signals while the program moves it.
            const QSignalBlocker block(bar);
            // The 64-bit product keeps large byte counts from overflowing. For example, with
            // length 10000000 us and pos 5000000 us, 453 * 5000000 / 10000000 gives 226.
            bar->setValue(int(int64_t(bar->maximum()) * pos / length));
        }
        ++reports;
        // With --seek, the first report is not taken as the seek's result; the screenshot waits
        // for at least the second report.
        if (parser.isSet(seekOption) && reports >= 2)
            seekDone = true;
        if (parser.isSet(shotOption) && seekDone) {
            // The window is grabbed 200 ms after the report. The program prints the position, then
            // leaves the event loop with code 0 if the PNG was saved and 1 otherwise.
            QTimer::singleShot(200, &window, [&] {
                const bool ok = window.grab().save(parser.value(shotOption));
                std::printf("position %s, screenshot %s\n", qPrintable(timeText(player.Position())),
                    ok ? "saved" : "FAILED");
                app.exit(ok ? 0 : 1);
            });
        }
    });
    QObject::connect(&player, &media::TFFPlayer::OnState, &window, [&](media::TPlayState state) {
        // At the end of the file, playback is paused and reachedEnd is set, so the next Play
        // starts again from 0.
        if (state == media::psEnd) {
            reachedEnd = true;
            player.Pause();
        }
        showPlay();
    });
    QObject::connect(play, &QPushButton::clicked, &window, [&] {
        // Restarts from the beginning only when stopped at the end; any position report clears
        // reachedEnd.
        if (reachedEnd && player.Paused())
            player.Seek(media::sfExact, 0);
        // Plain play and single-frame steps clear the keyframe flag, and Next keyframe sets it.
        // StepFrame follows whichever value was set just before it.
        player.SetKeyframeStep(false);
        player.TogglePause();
        showPlay();
    });
    QObject::connect(nextFrame, &QPushButton::clicked, &window, [&] {
        player.SetKeyframeStep(false);
        player.StepFrame();
        showPlay();
    });
    QObject::connect(nextKey, &QPushButton::clicked, &window, [&] {
        player.SetKeyframeStep(true);
        player.StepFrame();
        showPlay();
    });
    QObject::connect(preKey, &QPushButton::clicked, &window, [&] {
        player.Pause();
        // Pauses, then makes a keyframe seek to 2000000 us (two seconds) before the current
        // position.
        player.Seek(media::sfKeyframe, player.Position() - 2000000);
        showPlay();
    });
    QObject::connect(bar, &QSlider::sliderReleased, &window, [&] {
        if (length <= 0)
            return;
        // Turns the slider value back into a position, rounded. For example, length 10000000 us
        // and value 226 give 10000000 * 226 / 453 + 0.5, which truncates to 4988962.
        const int64_t target = int64_t(double(length) * bar->value() / bar->maximum() + 0.5);
        // Seeks by bytes in byte mode and by exact time otherwise.
        player.Seek(byteMode ? media::sfByte : media::sfExact, target);
    });
    QObject::connect(mute, &QCheckBox::toggled, &window, [&](bool on) { player.SetMute(on); });
    // Any volume change also unmutes. Unchecking the box calls SetMute(false) again through the
    // toggled handler, but only if the box was checked.
    QObject::connect(volume, &QSlider::valueChanged, &window, [&](int v) {
        player.SetAudioVolume(v);
        player.SetMute(false);
        mute->setChecked(false);
    });

    window.show();
    player.Open(file, panel, parser.isSet(shotOption));
    const int rc = app.exec();
    // Closes the player after the event loop has returned, whichever handler ended it.
    player.Close(true);
    return rc;
}
