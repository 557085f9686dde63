/*
 * Builds the launcher's fixed-layout controls and language menu, and starts the language that
 * Options.ini names. The Cut and Join clicks both go through runMode, which hides the window,
 * calls the injected EditorRunner and restores the window at its old place afterwards. Hovering
 * over either button changes the hint in labelWizard_. The running_ flag is shared by runMode and
 * closeEvent, so the launcher refuses to close while an editor is up. On any other close it writes
 * the current language back.
 */
#include "app/TFrmCutJoin.h"

#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "core/Options.h"
#include "platform/MessageBoxes.h"
#include "ui/BmpButton.h"
#include "ui/core/LanguageSwitcher.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

namespace app {

namespace {

// The child geometries below are absolute pixels inside this client area, so changing its size
// means moving them too.
constexpr QSize kClientSize(434, 232);

} // namespace

TFrmCutJoin::TFrmCutJoin(platform::IMessageBoxes& boxes, EditorRunner runCut, EditorRunner runJoin,
                         QWidget* parent)
    : ui::SkinnedWindow(QStringLiteral("FrmCutJoin"), kClientSize, parent),
      boxes_(boxes), runCut_(std::move(runCut)), runJoin_(std::move(runJoin)),
      languages_(std::make_unique<core::LanguageSwitcher>())
{
    // Every child is created in the constructor, so the accessors return non-null pointers as soon
    // as construction ends.
    FormCreate();
}

TFrmCutJoin::~TFrmCutJoin() = default;

void TFrmCutJoin::FormCreate()
{
    QFont body(QStringLiteral("Tahoma"));
    body.setPixelSize(11);
    setFont(body);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TextColor());
    setPalette(pal);
    PlaceSystemButtons(QPoint(334, 1), QPoint(367, 1));

    language_ = new QLabel(this);
    language_->setObjectName(QStringLiteral("Language"));
    language_->setGeometry(388, 36, 18, 13);
    // A QLabel emits no click signal, so eventFilter watches this label for a mouse release and
    // opens the language menu.
    language_->installEventFilter(this);

    labelWizard_ = new QLabel(this);
    labelWizard_->setObjectName(QStringLiteral("LabelWizard"));
    labelWizard_->setGeometry(26, 196, 384, 18);
    labelWizard_->setAlignment(Qt::AlignCenter);

    QFont captionFont(QStringLiteral("Tahoma"));
    captionFont.setPixelSize(15);
    btnCut_ = new ui::BmpButton(this, QStringLiteral("BtnCut"), QRect(110, 62, 106, 126));
    btnCut_->SetPictures(QStringLiteral("LauncherCut"), QStringLiteral("LauncherCutHot"));
    btnCut_->setText(QStringLiteral("Cut"));
    btnJoin_ = new ui::BmpButton(this, QStringLiteral("BtnJoin"), QRect(220, 62, 106, 126));
    btnJoin_->SetPictures(QStringLiteral("LauncherJoin"), QStringLiteral("LauncherJoinHot"));
    btnJoin_->setText(QStringLiteral("Join"));
    // Both ButtonText and WindowText are set, so the caption takes TextColor whichever of the two
    // roles the button paints with.
    for (ui::BmpButton* b : {btnCut_, btnJoin_}) {
        b->setFont(captionFont);
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, TextColor());
        p.setColor(QPalette::WindowText, TextColor());
        b->setPalette(p);
    }
    connect(btnCut_, &QAbstractButton::clicked, this, &TFrmCutJoin::BtnCutClick);
    connect(btnJoin_, &QAbstractButton::clicked, this, &TFrmCutJoin::BtnJoinClick);
    connect(btnCut_, &ui::BmpButton::MouseEnter, this, &TFrmCutJoin::BtnCutMouseEnter);
    connect(btnJoin_, &ui::BmpButton::MouseEnter, this, &TFrmCutJoin::BtnJoinMouseEnter);
    // One leave handler for both buttons.
    connect(btnCut_, &ui::BmpButton::MouseLeave, this, &TFrmCutJoin::BtnCutMouseLeave);
    // Leaving either button restores the neutral hint, MS_WizardInfo1.
    connect(btnJoin_, &ui::BmpButton::MouseLeave, this, &TFrmCutJoin::BtnCutMouseLeave);

    popupMenuLanguage_ = new QMenu(this);
    popupMenuLanguage_->setObjectName(QStringLiteral("PopupMenuLanguage"));

    // The names must exist before buildLanguageMenu reads LanguageNames and Flags.
    languages_->BuildLanguageNames();
    buildLanguageMenu();
    languages_->StartLanguage(core::OptionsFile().ReadLanguage(), this);
    // The title is synced after StartLanguage so that it shows the chosen language.
    SyncTitle();
    // The flag is the only way into the language menu; the language of a run
    // is the one Options.ini names.
    language_->hide();
    CenterOnScreen();
}

void TFrmCutJoin::buildLanguageMenu()
{
    const QStringList& names = languages_->LanguageNames();
    for (int i = 0; i < names.size(); ++i) {
        // If there are fewer flags than names, value(i) yields a default-constructed entry, so the
        // action gets an empty icon rather than an out-of-range read.
        QAction* action = popupMenuLanguage_->addAction(QIcon(languages_->Flags().value(i)), names[i]);
        // The name is copied into each lambda, so every action keeps its own language after the
        // loop ends.
        const QString name = names[i];
        connect(action, &QAction::triggered, this, [this, name] { switchLanguage(name); });
    }
}

void TFrmCutJoin::switchLanguage(const QString& name)
{
    // The title is refreshed only when SwitchLanguage returns true.
    if (languages_->SwitchLanguage(name, this))
        SyncTitle();
}

void TFrmCutJoin::runMode(const EditorRunner& run)
{
    // A second click while an editor runs (the modal loop still delivers a
    // queued one) must not start another editor.
    if (running_ || !run)
        return;
    running_ = true;
    // The position is taken before hide(), and move() restores it before show(), so the launcher
    // comes back where it was.
    const QPoint place = pos();
    hide();
    // run() blocks until the editor has closed and been destroyed. A null runner never gets here
    // because of the early return above.
    run();
    move(place);
    show();
    // The flag clears only after the launcher is visible again, and until then closeEvent ignores
    // close requests.
    running_ = false;
}

void TFrmCutJoin::BtnCutClick()
{
    runMode(runCut_);
}

void TFrmCutJoin::BtnJoinClick()
{
    runMode(runJoin_);
}

void TFrmCutJoin::BtnCutMouseEnter()
{
    labelWizard_->setText(core::Messages().MS_WizardInfo2);
}

void TFrmCutJoin::BtnJoinMouseEnter()
{
    labelWizard_->setText(core::Messages().MS_WizardInfo3);
}

void TFrmCutJoin::BtnCutMouseLeave()
{
    labelWizard_->setText(core::Messages().MS_WizardInfo1);
}

void TFrmCutJoin::LanguageClick()
{
    // In label coordinates, (-1, height + 1) is just below the flag's bottom-left corner, and it
    // is mapped to the screen for popup().
    popupMenuLanguage_->popup(language_->mapToGlobal(QPoint(-1, language_->height() + 1)));
}

bool TFrmCutJoin::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == language_ && event->type() == QEvent::MouseButtonRelease)
        LanguageClick();
    // The filter never consumes an event: every event, the handled release included, still reaches
    // the base class.
    return ui::SkinnedWindow::eventFilter(watched, event);
}

void TFrmCutJoin::closeEvent(QCloseEvent* event)
{
    // An editor runs modally: the launcher cannot close under it.
    if (running_) {
        event->ignore();
        return;
    }
    // A failed write is told once; the program still ends.
    QString error;
    // The language is written on every close, changed or not. On failure the error text is filled
    // in and shown, and the close still goes on.
    if (!core::OptionsFile().WriteLanguage(core::CurrentLanguage(), &error))
        boxes_.Error(this, error);
    ui::SkinnedWindow::closeEvent(event);
}

} // namespace app
