// A skinned window for looking at on the desktop bench:
//   skin_demo [--lang English|Chinese] [--pos X,Y]
// shows a 434 x 232 window with the launcher's title and a few of the
// shared controls, until it is closed.
#include "core/LanguagePack.h"
#include "ui/BmpButton.h"
#include "ui/SkinnedWindow.h"
#include "ui/TrackBar.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    core::RegisterFontSubstitutions();
    QString language = QStringLiteral("English");
    // The point (-1, -1) means that no position was given; only its x is checked later, so a
    // negative x from "--pos" also centres the window.
    QPoint pos(-1, -1);
    const QStringList args = app.arguments();
    // Arguments are read as flag and value pairs. A flag in last place with no value is ignored,
    // and unknown words are skipped one at a time. For example, "--pos 50,80" gives (50, 80),
    // while "--pos 50" gives (50, 0) because the empty second section converts to 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--lang"))
            language = args[i + 1];
        else if (args[i] == QLatin1String("--pos"))
            pos = QPoint(args[i + 1].section(',', 0, 0).toInt(), args[i + 1].section(',', 1, 1).toInt());
    }
    // Only the exact word "Chinese" switches the captions below, but ApplyLanguage receives
    // whatever word was given.
    const bool chinese = language == QLatin1String("Chinese");

    ui::SkinnedWindow w(QStringLiteral("FrmCutJoin"), QSize(434, 232));
    auto* cut = new ui::BmpButton(&w, QStringLiteral("BtnCut"), QRect(110, 62, 106, 126));
    cut->SetPictures(QStringLiteral("LauncherCut"), QStringLiteral("LauncherCutHot"));
    auto* join = new ui::BmpButton(&w, QStringLiteral("BtnJoin"), QRect(220, 62, 106, 126));
    join->SetPictures(QStringLiteral("LauncherJoin"), QStringLiteral("LauncherJoinHot"));
    auto* wizard = new QLabel(&w);
    wizard->setObjectName(QStringLiteral("LabelWizard"));
    wizard->setGeometry(26, 196, 384, 18);
    wizard->setAlignment(Qt::AlignCenter);
    auto* bar = new ui::TrackBar(&w, QStringLiteral("TrackBarPos"), QRect(20, 40, 200, 20));
    bar->SetRange(0, 100);
    bar->SetSelStart(20);
    bar->SetSelEnd(60);
    // The position 40 lies inside the selection from 20 to 60, on a range of 0 to 100.
    bar->SetPositionQuietly(40);
    // Three 24-pixel buttons are set 26 pixels apart from x 330, at 330, 356 and 382, so the last
    // ends at 406, inside the 434-pixel width.
    int x = 330;
    for (const char* name : { "Play", "Stop", "Sound" }) {
        auto* b = new ui::BmpButton(&w, QString::fromLatin1(name), QRect(x, 38, 24, 24));
        b->SetPictures(QString::fromLatin1(name), QString::fromLatin1(name) + QStringLiteral("Hot"));
        x += 26;
    }

    w.ApplyLanguage(language);
    // The caption font is built after ApplyLanguage, so it takes the window's font family as it
    // stands at that point, at 15 pixels.
    QFont captionFont(w.font().family());
    captionFont.setPixelSize(15);
    for (ui::BmpButton* b : { cut, join })
        b->setFont(captionFont);
    cut->setText(chinese ? QString::fromUtf8("剪切") : QStringLiteral("Cut"));
    join->setText(chinese ? QString::fromUtf8("合并") : QStringLiteral("Join"));
    wizard->setText(chinese ? QString::fromUtf8("请选择您要使用的模式") : QStringLiteral("Please select the mode you want to use"));
    w.SetTitle(chinese ? QString::fromUtf8("Kliptor(Qorvath版) 3.0.2.0") : QStringLiteral("Snipwell Cutter Joiner 3.0.2.0"));
    // Only x decides between an explicit place and centring.
    if (pos.x() >= 0)
        w.move(pos);
    else
        w.CenterOnScreen();
    w.show();
    return app.exec();
}
