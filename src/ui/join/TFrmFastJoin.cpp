/*
 * Runs the join editor window: a list of video entries on the left, a preview player on the right,
 * and a process panel while a join runs. The constructor takes each collaborator from Services or
 * builds a default it owns. It then builds the controls, the TMyJoinItems list, which reports
 * changes back through the view methods near the end of the file, and the TJoinJob that performs
 * the join. Files arrive through Open, drops or OpenVideoFiles, which queues them and adds them
 * one at a time while letting events run. Closing waits while files are being added and must pass
 * the job's close query; FormClose then detaches the player and saves the editor options.
 */
#include "ui/join/TFrmFastJoin.h"

#include "core/AppPaths.h"
#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "job/EncoderAdapter.h"
#include "join/DecoderProbe.h"
#include "join/FFJoin/FFJoin.h"
#include "join/JoinerControl.h"
#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "ui/BmpButton.h"
#include "ui/PanelProcess.h"
#include "ui/TrackBar.h"
#include "ui/join/PreviewPlayer.h"
#include "ui/join/TJoinOptionsQuery.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <cmath>
#include <functional>

namespace join {

namespace {

// Name of an integer dynamic property used as a tag. Row widgets carry index + 1 on their panel,
// the position bar its drag state, and the two sound buttons 0 or 1.
const char* const TagProperty = "Tag";

QColor EntryNormalColor() { return QColor(219, 228, 237); }
QColor EntrySelectedColor() { return QColor(175, 196, 216); }
QColor FrameColor() { return QColor(50, 152, 204); }

int TagOf(const QObject* o)
{
    // A null object reads as 0, like an untagged one.
    return o ? o->property(TagProperty).toInt() : 0;
}

void SetTag(QObject* o, int tag)
{
    o->setProperty(TagProperty, tag);
}

QFrame* MakePanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

ui::BmpButton* MakeButton(QWidget* parent, const char* name, const QRect& geometry, const char* picture,
    const QString& hint, const QString& caption = {})
{
    auto* button = new ui::BmpButton(parent, QLatin1String(name), geometry);
    // Each button takes a picture pair: the named picture and the same name with "Hot" appended. A
    // caption, when given, is placed to the right.
    button->SetPictures(QLatin1String(picture), QLatin1String(picture) + QStringLiteral("Hot"));
    button->setToolTip(hint);
    button->setText(caption);
    if (!caption.isEmpty())
        button->SetCaptionPlace(ui::BmpButton::CaptionPlace::Right);
    // Keys belong to the window (see keyPressEvent).
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void SetBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    // Without auto-fill a child widget does not paint its palette's Window colour, so the
    // background would not show.
    w->setAutoFillBackground(true);
}

void SetTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

} // namespace

// Description and pattern pairs separated by "|"; NameFiltersFromPattern turns them into dialog
// filters.
QString TFrmFastJoin::VideoFilter()
{
    return QStringLiteral("Video files|*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;"
                          "*.NSV;*.OGM;*.RM;*.RMVB;*.TP;*.TS;*.VOB;*.WMV;|All Files|*.*");
}

QString TFrmFastJoin::ChineseTitle()
{
    // The Chinese brand with the mode, as the cut window's "Kliptor - 剪切".
    return QString::fromUtf8("Kliptor - 合并");
}

TFrmFastJoin::TFrmFastJoin(platform::IMessageBoxes& boxes, platform::IFileDialogs& dialogs,
    platform::IShell& shell, QWidget* parent)
    : TFrmFastJoin(Services{boxes, dialogs, shell}, parent)
{
}

TFrmFastJoin::TFrmFastJoin(const Services& services, QWidget* parent)
    : ui::SkinnedWindow(QStringLiteral("FrmFastJoin"), ClientSize, parent)
    , boxes_(services.Boxes)
    , dialogs_(services.Dialogs)
    , shell_(services.Shell)
    , FFEncoderDo(std::make_unique<media::TFFEncoder>())
    , FFJoinerDo(std::make_unique<TFFJoiner>())
{
    FFEncoderDo->setObjectName(QStringLiteral("FFEncoderDo"));
    FFJoinerDo->setObjectName(QStringLiteral("FFJoinerDo"));

    // An injected collaborator is used as given and not owned. When one is absent, a default is
    // built and held in the matching own member.
    if (services.Player) {
        player_ = services.Player;
    } else {
        ownPlayer_ = std::make_unique<TFFPreviewPlayer>();
        player_ = ownPlayer_.get();
    }
    IVideoProbe* probe = services.Probe;
    if (!probe) {
        // The default probe reads through the encoder's decoder, which is why FFEncoderDo is
        // created in the initializer list first.
        ownProbe_ = std::make_unique<TFFDecoderProbe>(FFEncoderDo->Decoder());
        probe = ownProbe_.get();
    }
    IJoinOptionsQuery* query = services.Query;
    if (!query) {
        ownQuery_ = std::make_unique<TJoinOptionsQuery>(boxes_, shell_, dialogs_, this);
        query = ownQuery_.get();
    }
    job::IJobEncoder* encoder = services.Encoder;
    if (!encoder) {
        ownEncoder_ = std::make_unique<job::EncoderAdapter>(*FFEncoderDo);
        encoder = ownEncoder_.get();
    }
    IJoinerControl* joiner = services.Joiner;
    if (!joiner) {
        ownJoiner_ = std::make_unique<TFFJoinerControl>(*FFJoinerDo);
        joiner = ownJoiner_.get();
    }
    const platform::ISystemInfo* system = services.System;
    if (!system) {
        ownSystem_ = std::make_unique<platform::SystemInfo>();
        system = ownSystem_.get();
    }

    // Controls come first because the job takes PanelProcess and the list reports to this window.
    // The job is built after the list because it takes a reference to it.
    buildControls();
    items_ = std::make_unique<TMyJoinItems>(*probe, boxes_);
    items_->SetView(this);
    items_->SetBoxParent(this);
    IJoinHost& host = *this;
    job_ = std::make_unique<TJoinJob>(*items_, *encoder, *joiner, *query, *PanelProcess, host, boxes_, shell_,
        *system);
    job_->SetBoxParent(this);
    connect(PanelProcess, &ui::PanelProcess::TaskPauseClicked, job_.get(), &TJoinJob::BtnTaskPauseClick);
    connect(PanelProcess, &ui::PanelProcess::TaskCancelClicked, job_.get(), &TJoinJob::BtnTaskCancelClick);
    // Attached only after job_ exists, since FFPlayerFileOpen reads job_->Busy.
    attachPlayerEvents();
    FormCreate();
}

TFrmFastJoin::~TFrmFastJoin()
{
    // Destroyed without closing (a test, a program that ends): the same
    // clean-up, and the options dialog goes before the window's children.
    if (!closed_) {
        // Events are cleared before closing so no player report reaches a window that is being
        // torn down. A running encode is stopped next.
        player_->SetEvents({});
        player_->Close(true);
        if (ownQuery_)
            ownQuery_->DestroyDialog();
        if (job_->Busy)
            FFEncoderDo->Stop(true);
    }
    // The view is detached first so changes during teardown do not call back into the window. The
    // job is reset before the list because it holds a reference to it.
    items_->SetView(nullptr);
    job_.reset();
    items_.reset();
}

void TFrmFastJoin::buildControls()
{
    const QString noText;
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Places the system buttons at x = width - 100 and width - 67, one pixel from the top.
    PlaceSystemButtons(QPoint(ClientSize.width() - 20 - 47 - 33, 1), QPoint(ClientSize.width() - 20 - 47, 1));

    // Left: commands, the list, the summary.
    PanelLeftTop = MakePanel(this, "PanelLeftTop", QRect(10, 38, 359, 34));
    BtnOpen = MakeButton(PanelLeftTop, "BtnOpen", QRect(2, 3, 76, 28), "Open", noText, QStringLiteral("Open"));
    BtnJoin = MakeButton(PanelLeftTop, "BtnJoin", QRect(84, 3, 76, 28), "Join", noText, QStringLiteral("Join"));
    BtnDelItem = MakeButton(PanelLeftTop, "BtnDelItem", QRect(255, 3, 28, 28), "Remove", QStringLiteral("Remove"));
    BtnMoveUp = MakeButton(PanelLeftTop, "BtnMoveUp", QRect(290, 3, 28, 28), "MoveUp", QStringLiteral("Move up"));
    BtnMovedown
        = MakeButton(PanelLeftTop, "BtnMovedown", QRect(325, 3, 28, 28), "MoveDown", QStringLiteral("Move down"));

    ScrollBoxList = new QScrollArea(this);
    ScrollBoxList->setObjectName(QStringLiteral("ScrollBoxList"));
    ScrollBoxList->setFrameShape(QFrame::Box);
    ScrollBoxList->setLineWidth(1);
    ScrollBoxList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBoxList->setWidgetResizable(false);
    ScrollBoxList->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = ScrollBoxList->palette();
        p.setColor(QPalette::WindowText, FrameColor());
        ScrollBoxList->setPalette(p);
    }
    const int barWidth = ScrollBoxList->verticalScrollBar()->sizeHint().width();
    // The width is the list, plus the scroll bar, plus 2 for the one-pixel frame on each side.
    ScrollBoxList->setGeometry(10, 76, ListWidth + barWidth + 2, 398);
    PanelList = new QWidget;
    PanelList->setObjectName(QStringLiteral("PanelList"));
    // The area does not resize its widget; ListHeightChanged sets the list's height as rows come
    // and go.
    PanelList->resize(ListWidth, TMyJoinItems::RowHeight);
    SetBackground(PanelList, BodyColor());
    ScrollBoxList->setWidget(PanelList);
    SetBackground(ScrollBoxList->viewport(), BodyColor());

    PanelLeftBottom = MakePanel(this, "PanelLeftBottom", QRect(10, 478, ScrollBoxList->width(), 36));
    LabelItems = MakeLabel(PanelLeftBottom, "LabelItems", QRect(2, 0, PanelLeftBottom->width() - 4, 36));
    LabelItems->setWordWrap(true);

    // Right: help, the preview and its controls, the file name.
    const int right = 385;
    PanelRightTop = MakePanel(this, "PanelRightTop", QRect(right, 38, PlayerWidth, 34));
    BtnHelp = MakeButton(PanelRightTop, "BtnHelp", QRect(PlayerWidth - 30, 3, 28, 28), "Help", QStringLiteral("Help"));

    PanelPlayer = MakePanel(this, "PanelPlayer", QRect(right, 76, PlayerWidth, PlayerHeight));
    SetBackground(PanelPlayer, Qt::black);
    PanelSM = MakePanel(PanelPlayer, "PanelSM", QRect(0, 0, 300, 100));
    SetBackground(PanelSM, Qt::black);
    ImageSM = MakeLabel(PanelSM, "ImageSM", QRect(10, 10, 80, 80));
    ImageSM->setPixmap(ui::Picture::Load(QStringLiteral("Steps")).ForRatio(devicePixelRatioF()));
    LabelStep1 = MakeLabel(PanelSM, "LabelStep1", QRect(100, 26, 196, 20), QStringLiteral("Step 1 - Open video files"));
    LabelStep2 = MakeLabel(PanelSM, "LabelStep2", QRect(100, 54, 196, 20), QStringLiteral("Step 2 - Start joining"));
    SetTextColour(LabelStep1, Qt::white);
    SetTextColour(LabelStep2, Qt::white);

    // The track starts and ends 8 pixels inside the bar: the bar reaches 8
    // pixels past the picture on either side.
    TrackBarPos = new ui::TrackBar(this, QStringLiteral("TrackBarPos"), QRect(right - 8, 367, PlayerWidth + 16, 24));
    // Positions run from 0 to 500. FFPlayerPosition2 and SeekToTrackBar scale between this range
    // and PreviewLength.
    TrackBarPos->SetRange(0, 500);
    TrackBarPos->SetPageSize(0);
    TrackBarPos->setFocusPolicy(Qt::NoFocus);
    // Tag 0 means not dragging. It is 1 while the left button holds the bar and 2 during the seek
    // on release.
    SetTag(TrackBarPos, 0);

    PanelBtn = MakePanel(this, "PanelBtn", QRect(right, 393, PlayerWidth, 30));
    BtnPlay = MakeButton(PanelBtn, "BtnPlay", QRect(0, 5, 20, 20), "Play", QStringLiteral("Play"));
    // Play and Pause share one spot; showPlayButton keeps exactly one of them visible.
    BtnPause = MakeButton(PanelBtn, "BtnPause", QRect(0, 5, 20, 20), "Pause", QStringLiteral("Pause"));
    BtnPause->hide();
    BtnStop = MakeButton(PanelBtn, "BtnStop", QRect(26, 5, 20, 20), "Stop", QStringLiteral("Stop"));
    LabelVideoLenInfo = MakeLabel(PanelBtn, "LabelVideoLenInfo", QRect(56, 6, 250, 18));
    BtnSound = MakeButton(PanelBtn, "BtnSound", QRect(334, 5, 20, 20), "Sound", QStringLiteral("Mute"));
    // A click on BtnSound (tag 0) mutes. BtnSoundx (tag 1) takes its place and unmutes.
    SetTag(BtnSound, 0);
    BtnSoundx = MakeButton(PanelBtn, "BtnSoundx", QRect(334, 5, 20, 20), "SoundOff", QStringLiteral("Not muted"));
    SetTag(BtnSoundx, 1);
    BtnSoundx->hide();
    TrackBarA = new ui::TrackBar(PanelBtn, QStringLiteral("TrackBarA"), QRect(358, 3, 130, 24));
    // Volume slider from 0 to 128; FormCreate starts it halfway, at 64.
    TrackBarA->SetRange(0, 128);
    TrackBarA->SetPageSize(10);
    TrackBarA->setToolTip(QStringLiteral("Volume"));
    TrackBarA->setFocusPolicy(Qt::NoFocus);

    PanelCutInfo = MakePanel(this, "PanelCutInfo", QRect(right, 427, PlayerWidth, 40));
    LabelFileName = MakeLabel(PanelCutInfo, "LabelFileName", QRect(0, 0, PlayerWidth, 40));
    LabelFileName->setWordWrap(true);
    LabelFileName->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    PanelProcess = new ui::PanelProcess(this);

    PopupMenuItems = new QMenu(this);
    PopupMenuItems->setObjectName(QStringLiteral("PopupMenuItems"));
    PM_Play = PopupMenuItems->addAction(QStringLiteral("Play"));
    PM_Play->setObjectName(QStringLiteral("PM_Play"));
    PopupMenuItems->addSeparator();
    PM_Moveup = PopupMenuItems->addAction(QStringLiteral("Move up"));
    PM_Moveup->setObjectName(QStringLiteral("PM_Moveup"));
    PM_Movedown = PopupMenuItems->addAction(QStringLiteral("Move down"));
    PM_Movedown->setObjectName(QStringLiteral("PM_Movedown"));
    PopupMenuItems->addSeparator();
    PM_Remove = PopupMenuItems->addAction(QStringLiteral("Remove"));
    PM_Remove->setObjectName(QStringLiteral("PM_Remove"));

    // Wiring.
    connect(BtnOpen, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnOpenClick);
    connect(BtnJoin, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnJoinClick);
    connect(BtnDelItem, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnDelItemClick);
    connect(BtnMoveUp, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnMoveUpClick);
    connect(BtnMovedown, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnMovedownClick);
    connect(BtnHelp, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnHelpClick);
    connect(BtnPlay, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnPlayClick);
    connect(BtnPause, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnPlayClick);
    connect(BtnStop, &QAbstractButton::clicked, this, &TFrmFastJoin::BtnStopClick);
    // Each lambda passes its own button's tag, so one handler serves both buttons.
    connect(BtnSound, &QAbstractButton::clicked, this, [this] { BtnSoundClick(TagOf(BtnSound)); });
    connect(BtnSoundx, &QAbstractButton::clicked, this, [this] { BtnSoundClick(TagOf(BtnSoundx)); });
    connect(TrackBarA, &ui::TrackBar::Changed, this, &TFrmFastJoin::TrackBarAChange);
    // Press and release drive the drag-and-seek through the bar's tag; movement in between is not
    // handled here.
    connect(TrackBarPos, &ui::TrackBar::MousePressed, this,
        [this](Qt::MouseButton button, QPoint) { TrackBarPosMouseDown(button); });
    connect(TrackBarPos, &ui::TrackBar::MouseReleased, this,
        [this](Qt::MouseButton button, QPoint pos) { TrackBarPosMouseUp(button, pos.x()); });
    // Play acts on the entry the menu was opened on (popupIndex_). The other menu items reuse the
    // button handlers, which act on the selection.
    connect(PM_Play, &QAction::triggered, this, &TFrmFastJoin::PM_PlayClick);
    connect(PM_Moveup, &QAction::triggered, this, &TFrmFastJoin::BtnMoveUpClick);
    connect(PM_Movedown, &QAction::triggered, this, &TFrmFastJoin::BtnMovedownClick);
    connect(PM_Remove, &QAction::triggered, this, &TFrmFastJoin::BtnDelItemClick);
}

void TFrmFastJoin::attachPlayerEvents()
{
    IPreviewPlayer::Events events;
    // All four reports are forwarded here, whereas DetachPreviewEvents keeps only the open
    // reports.
    events.FileOpen = [this](std::int64_t duration) { FFPlayerFileOpen(duration); };
    events.OpenFailed = [this] { FFPlayerOpenFailed(); };
    events.Position2 = [this](std::int64_t pts, std::int64_t bytes) { FFPlayerPosition2(pts, bytes); };
    events.State = [this](media::TPlayState state) { FFPlayerState(state); };
    player_->SetEvents(std::move(events));
}

void TFrmFastJoin::FormCreate()
{
    // Join format registration waits until the first file is opened.
    JoinFormatRegistered = false;
    SetTitle(QStringLiteral("Snipwell Joiner"));
    ResetPreview(true);
    items_->ClearItems();
    items_->ShowListInfo();
    for (ui::BmpButton* b : {BtnOpen, BtnJoin, BtnDelItem, BtnPlay, BtnPause, BtnStop, BtnSound, BtnSoundx, BtnMoveUp,
             BtnMovedown, BtnHelp})
        b->SetDisabledPicture(b->NormalPicture());
    PanelProcess->hide();
    // Halfway, 64 of 128.
    TrackBarA->SetPositionQuietly(TrackBarA->Max() / 2);
    const core::MessageTexts& ms = core::Messages();
    PanelProcess->BtnTaskPause()->setText(ms.MS_BtnPause);
    PanelProcess->BtnTaskCancel()->setText(ms.MS_Cancel);
    // The shadow is the skinned window's own (made with it, in the skin's colour).
    ApplyLanguage(core::CurrentLanguage());
    // Replaces the title set earlier, after the language has been applied.
    if (core::CurrentLanguage() == QLatin1String("Chinese"))
        SetTitle(ChineseTitle());
    SyncTitle();
    LoadJoinOptions();
    CenterOnScreen();
}

void TFrmFastJoin::LoadJoinOptions()
{
    const core::EditorOptions options = core::OptionsFile().ReadEditor(core::EditorKind::Join);
    // The job's output folder and name addition, together with the last open folder, come from the
    // join section of the options file.
    job_->OutputFolder = options.OutputFolder;
    job_->FileNameAddition = options.FileNameAddition;
    openPath_ = options.OpenPath;
}

void TFrmFastJoin::SaveJoinOptions()
{
    core::EditorOptions options;
    options.OutputFolder = job_->OutputFolder;
    options.FileNameAddition = job_->FileNameAddition;
    options.OpenPath = openPath_;
    QString error;
    // A failed write is reported to the user; the window still closes.
    if (!core::OptionsFile().WriteEditor(core::EditorKind::Join, options, &error))
        boxes_.Error(this, error);
}

bool TFrmFastJoin::loadLibraries(bool forPlayer)
{
    // Player and encoder load their libraries separately from the same folder. A side that is
    // already loaded skips loading, and either failure shows one error.
    const QString folder = core::AppFolder() + QStringLiteral("LibAV") + QDir::separator();
    const bool ok = forPlayer ? (player_->LibrariesLoaded() || player_->LoadLibraries(folder))
                              : (FFEncoderDo->LibrariesLoaded() || FFEncoderDo->LoadLibraries(folder));
    if (!ok)
        boxes_.Error(this, core::Messages().MS_ErrorLib);
    return ok;
}

void TFrmFastJoin::BtnOpenClick()
{
    if (!loadLibraries(false))
        return;
    // Registered once per window, on the first open.
    if (!JoinFormatRegistered) {
        RegisterJoinFormat();
        JoinFormatRegistered = true;
    }
    const QStringList files = dialogs_.OpenFiles(
        this, BtnOpen->text(), platform::NameFiltersFromPattern(VideoFilter()), openPath_, true);
    if (files.isEmpty())
        return;
    OpenVideoFiles(files);
}

QStringList TFrmFastJoin::OpenVideoFiles(const QStringList& files)
{
    QStringList failed;
    // Returns the files that could not be added. An empty input returns an empty list.
    if (files.isEmpty())
        return failed;
    if (!loadLibraries(false))
        return files;
    if (!JoinFormatRegistered) {
        RegisterJoinFormat();
        JoinFormatRegistered = true;
    }
    pending_ += files;
    // Files that arrive while the list is growing (a drop during an Open)
    // join the queue of the loop that runs.
    if (adding_)
        return failed;
    adding_ = true;
    // processEvents can close and delete the window, so the loop checks this guard before touching
    // members.
    QPointer<TFrmFastJoin> self(this);
    QApplication::processEvents();
    // Adding stops when the window is gone, the queue is empty, a close was asked for, or a join
    // has started.
    while (self && !pending_.isEmpty() && !closeAfterAdding_ && !job_->Busy) {
        const QString file = pending_.takeFirst();
        // A negative index from AddVideo means the file was not added.
        if (items_->AddVideo(file) < 0)
            failed << file;
        QApplication::processEvents();
    }
    // The window is gone, so no member may be touched.
    if (!self)
        return failed;
    // Closing asked for: the files not reached yet are dropped, not failed.
    pending_.clear();
    // Cleared before close() so closeEvent does not defer again. The queue cleared above also
    // drops files left when a join started.
    adding_ = false;
    if (closeAfterAdding_) {
        closeAfterAdding_ = false;
        // Re-enters closeEvent with adding_ false, so the job's close query now runs.
        close();
    }
    return failed;
}

void TFrmFastJoin::BtnJoinClick()
{
    // The list is still growing: the job would take a part of it.
    if (adding_)
        return;
    job_->StartJoin();
}

void TFrmFastJoin::BtnDelItemClick()
{
    items_->RemoveSelected();
}

void TFrmFastJoin::BtnMoveUpClick()
{
    items_->MoveSelectedUp();
}

void TFrmFastJoin::BtnMovedownClick()
{
    items_->MoveSelectedDown();
}

void TFrmFastJoin::PM_PlayClick()
{
    PlayItem(popupIndex_);
}

void TFrmFastJoin::PlayItem(int index)
{
    // Out-of-range indexes, including -1 from a menu opened off any row, are ignored.
    if (index < 0 || index >= items_->Count())
        return;
    if (!loadLibraries(true))
        return;
    // The current preview is paused and closed without releasing, then cleared without the hint
    // panel.
    PausePreview();
    player_->Close(false);
    ResetPreview(false);
    const QString file = items_->Item(index).FileName;
    // A missing file leaves the preview reset, with no hint shown and no message.
    if (!QFileInfo(file).isFile())
        return;
    QPointer<TFrmFastJoin> self(this);
    // Lets the reset paint, but messages run, hence the checks that follow.
    QApplication::processEvents();
    // The entry may have moved or gone while messages ran.
    if (!self || index >= items_->Count() || items_->Item(index).FileName != file)
        return;
    items_->SetPlayingItem(index);
    player_->Open(file, PanelPlayer, false);
}

void TFrmFastJoin::showPlayButton(bool paused)
{
    BtnPlay->setVisible(paused);
    BtnPause->setVisible(!paused);
}

void TFrmFastJoin::FFPlayerFileOpen(std::int64_t duration)
{
    PanelSM->hide();
    PreviewLength = duration;
    const std::int64_t size = player_->FileSize();
    // An unknown duration with a known size switches to bytes. For example, duration -1 and size
    // 5,000,000 give PreviewLength 5,000,000, and positions are shown and sought as byte offsets.
    if (duration < 0 && size > 0) {
        ByteMode = true;
        PreviewLength = size;
    } else {
        ByteMode = false;
    }
    previewOpen_ = true;
    ShowPosition(0);
    TrackBarPos->SetPositionQuietly(0);
    TrackBarPos->SetPageSize(0);
    SetTag(TrackBarPos, 0);
    // Controls are usable only when no join is running.
    EnablePlayerControls(!job_->Busy);
    showPlayButton(player_->Paused());
    player_->SetAudioVolume(core::VolumeFromSlider(TrackBarA->Position()));
    // The mute state follows the buttons: a visible BtnSoundx means muted.
    player_->SetMute(!BtnSoundx->isHidden());
    LabelFileName->setText(player_->FileName());
}

void TFrmFastJoin::FFPlayerOpenFailed()
{
    ResetPreview(true);
    boxes_.Error(this, core::Messages().MS_ErrorOpen);
}

void TFrmFastJoin::FFPlayerPosition2(std::int64_t pts, std::int64_t bytes)
{
    // Reports without any position, or arriving with no known length, are skipped; the latter
    // would divide by zero below.
    if ((pts < 0 && bytes < 0) || PreviewLength <= 0)
        return;
    // Any position report clears the end marker set by FFPlayerState.
    playerTag_ = 0;
    const std::int64_t p = ByteMode ? bytes : pts;
    ShowPosition(p);
    // While the user drags (tag not 0) the label updates but the bar is left where the mouse holds
    // it.
    if (TagOf(TrackBarPos) != 0)
        return;
    // Multiplied in 64 bits before dividing. For example, Max 500 at 30,000,000 µs of 120,000,000
    // gives 125.
    TrackBarPos->SetPositionQuietly(static_cast<int>(std::int64_t(TrackBarPos->Max()) * p / PreviewLength));
}

void TFrmFastJoin::FFPlayerState(media::TPlayState state)
{
    if (state == media::psEnd) {
        // The end marker makes the next Play start again from 0.
        playerTag_ = -1;
        PausePreview();
    }
}

void TFrmFastJoin::BtnPlayClick()
{
    // Rewinds only when playback reached the end and is paused.
    if (playerTag_ == -1 && player_->Paused())
        player_->Seek(media::sfExact, 0);
    player_->TogglePause();
    showPlayButton(player_->Paused());
}

void TFrmFastJoin::BtnStopClick()
{
    player_->Close(false);
    ResetPreview(true);
}

void TFrmFastJoin::PausePreview()
{
    if (player_->Paused())
        return;
    player_->Pause();
    showPlayButton(true);
}

void TFrmFastJoin::ResetPreview(bool withHint)
{
    PreviewLength = 0;
    ByteMode = false;
    previewOpen_ = false;
    LabelVideoLenInfo->setText(QStringLiteral("00:00:00:000 / 00:00:00:000"));
    LabelFileName->setText(QStringLiteral("N/A"));
    if (withHint) {
        // Centres the 300×100 hint panel inside the player panel.
        PanelSM->move((PanelPlayer->width() - PanelSM->width()) / 2, (PanelPlayer->height() - PanelSM->height()) / 2);
        PanelSM->show();
    }
    EnablePlayerControls(false);
    TrackBarPos->SetPositionQuietly(0);
    TrackBarPos->SetPageSize(0);
    SetTag(TrackBarPos, 0);
}

void TFrmFastJoin::EnablePlayerControls(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{
             TrackBarPos, BtnPlay, BtnPause, BtnStop, BtnSound, BtnSoundx, TrackBarA})
        w->setEnabled(enabled);
}

void TFrmFastJoin::LockWindow(bool busy)
{
    // Unlocked, the player's controls come back only with a file to play.
    EnablePlayerControls(!busy && previewOpen_);
    for (QWidget* w : std::initializer_list<QWidget*>{BtnOpen, BtnJoin, BtnDelItem, BtnMoveUp, BtnMovedown, BtnHelp})
        w->setEnabled(!busy);
}

void TFrmFastJoin::ShowPosition(std::int64_t position)
{
    // Byte mode shows grouped byte counts; otherwise positions and length are shown as media
    // times.
    if (ByteMode)
        LabelVideoLenInfo->setText(core::FormatGrouped(position) + QStringLiteral(" / ") + core::FormatGrouped(PreviewLength));
    else
        LabelVideoLenInfo->setText(
            core::FormatMediaTime(position) + QStringLiteral(" / ") + core::FormatMediaTime(PreviewLength));
}

void TFrmFastJoin::TrackBarAChange(int position)
{
    // Moving the volume also unmutes and shows the mute button again.
    player_->SetAudioVolume(core::VolumeFromSlider(position));
    player_->SetMute(false);
    BtnSoundx->hide();
    BtnSound->show();
}

void TFrmFastJoin::BtnSoundClick(int tag)
{
    // Tag 0 mutes and tag 1 unmutes, each swapping which sound button is visible.
    if (tag == 0) {
        player_->SetMute(true);
        BtnSound->hide();
        BtnSoundx->show();
    } else {
        player_->SetMute(false);
        BtnSoundx->hide();
        BtnSound->show();
    }
}

void TFrmFastJoin::TrackBarPosMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        SetTag(TrackBarPos, 1);
}

void TFrmFastJoin::TrackBarPosMouseUp(Qt::MouseButton button, int x)
{
    if (button != Qt::LeftButton)
        return;
    // Tag 2 during the seek, then 0, so position reports move the bar again only after the seek is
    // requested.
    SetTag(TrackBarPos, 2);
    TrackBarPos->SetPositionQuietly(TrackBarPosFromX(x));
    SeekToTrackBar();
    SetTag(TrackBarPos, 0);
}

int TFrmFastJoin::TrackBarPosFromX(int x) const
{
    const int max = TrackBarPos->Max();
    const int w = TrackBarPos->width();
    // The 8-pixel ends map to the limits. For a bar 516 pixels wide with Max 500, x = 258 gives
    // (258 - 8) × 500 / 500 = 250.
    if (x <= 8)
        return 0;
    if (x >= w - 8)
        return max;
    return static_cast<int>(std::nearbyint(double(x - 8) * max / double(w - 16)));
}

void TFrmFastJoin::SeekToTrackBar()
{
    // Nothing to seek in when the length or range is 0.
    if (PreviewLength <= 0 || TrackBarPos->Max() <= 0)
        return;
    const double ratio = double(TrackBarPos->Position()) / double(TrackBarPos->Max());
    // For example, position 250 of 500 over 120,000,000 µs seeks to 60,000,000 µs, or to the
    // matching byte offset in byte mode.
    const auto target = static_cast<std::int64_t>(std::nearbyint(double(PreviewLength) * ratio));
    player_->Seek(ByteMode ? media::sfByte : media::sfExact, target);
}

void TFrmFastJoin::BtnHelpClick()
{
    shell_.OpenUrl(QUrl::fromLocalFile(core::UserGuidePath(core::CurrentLanguage())));
}

// The list view.

void TFrmFastJoin::setRowPlace(Row& row, int index)
{
    // Rows are spaced RowHeight apart with a 6-pixel margin. The tag is index + 1, so 0 still
    // means "not a row".
    row.Panel->move(6, index * TMyJoinItems::RowHeight + 6);
    SetTag(row.Panel, index + 1);
    row.NumberLabel->setText(items_->NumberText(index));
    row.NumberLabel->adjustSize();
}

void TFrmFastJoin::RenumberItems()
{
    // Places and renumbers every row from its position in rows_.
    for (int i = 0; i < rows_.size(); ++i)
        setRowPlace(rows_[i], i);
}

void TFrmFastJoin::ItemAdded(int index)
{
    Row row;
    row.Panel = new QFrame(PanelList);
    row.Panel->setObjectName(QStringLiteral("Panel%1").arg(index + 1));
    row.Panel->resize(PanelList->width() - 6, 80);
    SetBackground(row.Panel, EntryNormalColor());
    // The thumbnail is a square, 12 pixels shorter than the 80-pixel row (68 × 68).
    const int side = row.Panel->height() - 12;
    row.Thumbnail = new QLabel(row.Panel);
    row.Thumbnail->setGeometry(6, 6, side, side);
    row.Thumbnail->setPixmap(QPixmap::fromImage(items_->Item(index).Thumbnail));
    row.NumberLabel = new QLabel(row.Panel);
    row.NumberLabel->move(row.Thumbnail->x() + 2, 8);
    QFont bold(QStringLiteral("Tahoma"));
    bold.setBold(true);
    row.NumberLabel->setFont(bold);
    row.NumberLabel->setAutoFillBackground(true);
    {
        QPalette p = row.NumberLabel->palette();
        p.setColor(QPalette::Window, Qt::black);
        p.setColor(QPalette::WindowText, Qt::white);
        row.NumberLabel->setPalette(p);
    }
    const int textLeft = row.Thumbnail->x() + row.Thumbnail->width() + 6;
    row.FileLabel = new QLabel(items_->FileText(index), row.Panel);
    row.FileLabel->setGeometry(textLeft, 12, row.Panel->width() - textLeft - 4, 16);
    // Turns CRLF line breaks into single newlines for the label.
    row.InfoLabel = new QLabel(items_->InfoText(index).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), row.Panel);
    row.InfoLabel->setGeometry(textLeft, row.FileLabel->y() + 18, row.Panel->width() - textLeft - 4, 34);
    row.InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (QLabel* l : {row.FileLabel, row.InfoLabel})
        SetTextColour(l, TextColor());
    // Child widgets keep tag 0, so IndexOfControl climbs from them to the tagged panel. The filter
    // sends their clicks to eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{row.Panel, row.Thumbnail, row.NumberLabel, row.FileLabel,
             row.InfoLabel}) {
        SetTag(w, 0);
        w->installEventFilter(this);
    }
    // Appends at the end, otherwise inserts at the given position.
    if (index >= rows_.size())
        rows_.append(row);
    else
        rows_.insert(index, row);
    setRowPlace(rows_[index], index);
    row.Panel->show();
}

void TFrmFastJoin::ItemRemoved(int index)
{
    if (index < 0 || index >= rows_.size())
        return;
    // Deleted later: the removal may come from a click on the row itself.
    rows_[index].Panel->hide();
    rows_[index].Panel->deleteLater();
    rows_.remove(index);
    // Rows after the removed one move up one slot and are renumbered.
    for (int i = index; i < rows_.size(); ++i)
        setRowPlace(rows_[i], i);
}

void TFrmFastJoin::ItemsCleared()
{
    for (Row& row : rows_) {
        row.Panel->hide();
        row.Panel->deleteLater();
    }
    rows_.clear();
}

void TFrmFastJoin::ItemsMoved(const QVector<int>& newOrder)
{
    // newOrder[i] is the old index of the row now at i; for example, {1, 0, 2} swaps the first
    // two. The copy keeps the old rows readable while rows_ is rewritten.
    const QVector<Row> old = rows_;
    for (int i = 0; i < newOrder.size() && i < rows_.size(); ++i)
        rows_[i] = old[newOrder[i]];
    RenumberItems();
    // Colours follow the rows to their new positions by re-reading each item's selection.
    for (int i = 0; i < rows_.size(); ++i)
        SelectionChanged(i, items_->Item(i).Selected);
}

void TFrmFastJoin::SelectionChanged(int index, bool selected)
{
    if (index >= 0 && index < rows_.size())
        SetBackground(rows_[index].Panel, selected ? EntrySelectedColor() : EntryNormalColor());
}

void TFrmFastJoin::PlayingItemRemoved()
{
    player_->Close(false);
    ResetPreview(true);
}

void TFrmFastJoin::ListHeightChanged(int height)
{
    PanelList->resize(PanelList->width(), height);
}

void TFrmFastJoin::ListInfoChanged(const QString& text)
{
    LabelItems->setText(text);
}

int TFrmFastJoin::ScrollPosition() const
{
    return ScrollBoxList->verticalScrollBar()->value();
}

int TFrmFastJoin::VisibleHeight() const
{
    return ScrollBoxList->viewport()->height();
}

void TFrmFastJoin::SetScrollPosition(int position)
{
    ScrollBoxList->verticalScrollBar()->setValue(position);
}

void TFrmFastJoin::PopupRequested(int index)
{
    // Remembered for PM_PlayClick, since the menu opens without blocking.
    popupIndex_ = index;
    PopupMenuItems->popup(QCursor::pos());
}

void TFrmFastJoin::DetachPreviewEvents()
{
    // Keeps only the open reports, so position and state reports no longer reach this window.
    IPreviewPlayer::Events events;
    events.FileOpen = [this](std::int64_t duration) { FFPlayerFileOpen(duration); };
    events.OpenFailed = [this] { FFPlayerOpenFailed(); };
    player_->SetEvents(std::move(events));
}

int TFrmFastJoin::IndexOfControl(const QObject* control) const
{
    const QObject* o = control;
    int tag = TagOf(o);
    // Climbs up to two parents to a tagged panel. For example, a click on a row's number label
    // (tag 0) finds its panel's tag 3 and returns 2.
    if (tag == 0 && o) {
        o = o->parent();
        tag = TagOf(o);
        if (tag == 0 && o)
            tag = TagOf(o->parent());
    }
    return tag > 0 ? tag - 1 : -1;
}

bool TFrmFastJoin::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) && watched->isWidgetType()) {
        const int index = IndexOfControl(watched);
        // A press selects through the list, passing Shift and Ctrl. A left double-click plays the
        // row unless a join runs. Either way the event is consumed; clicks that map to no entry
        // pass on.
        if (index >= 0 && index < items_->Count()) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (type == QEvent::MouseButtonPress) {
                const Qt::KeyboardModifiers mods = mouse->modifiers();
                items_->ClickItem(index, mouse->button(), mods.testFlag(Qt::ShiftModifier),
                    mods.testFlag(Qt::ControlModifier));
            } else if (!job_->Busy && mouse->button() == Qt::LeftButton) {
                PlayItem(index);
            }
            return true;
        }
    }
    return ui::SkinnedWindow::eventFilter(watched, event);
}

void TFrmFastJoin::keyPressEvent(QKeyEvent* event)
{
    // Masked to Shift, Ctrl and Alt so the keypad flag on keypad Enter does not stop a match.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool plain = mods == Qt::NoModifier;
    const int key = event->key();
    // The action runs only when its button is enabled, but the key is accepted either way.
    auto run = [event](QWidget* button, const std::function<void()>& action) {
        if (button->isEnabled())
            action();
        event->accept();
    };
    if (plain && key == Qt::Key_Space) {
        run(BtnPlay, [this] { BtnPlayClick(); });
    } else if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Plays the first selected entry, allowed only while Open is enabled.
        run(BtnOpen, [this] {
            for (int i = 0; i < items_->Count(); ++i) {
                if (items_->Item(i).Selected) {
                    PlayItem(i);
                    return;
                }
            }
        });
    } else if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        run(BtnJoin, [this] { BtnJoinClick(); });
    } else if (plain && key == Qt::Key_Delete) {
        run(BtnDelItem, [this] { BtnDelItemClick(); });
    } else if (ctrl && key == Qt::Key_Up) {
        run(BtnMoveUp, [this] { BtnMoveUpClick(); });
    } else if (ctrl && key == Qt::Key_Down) {
        run(BtnMovedown, [this] { BtnMovedownClick(); });
    } else if (ctrl && key == Qt::Key_O) {
        run(BtnOpen, [this] { BtnOpenClick(); });
    } else if (plain && key == Qt::Key_M) {
        // Passes 0 (mute) while unmuted and 1 (unmute) while muted, matching the visible button's
        // tag.
        run(BtnSound, [this] { BtnSoundClick(BtnSoundx->isHidden() ? 0 : 1); });
    } else {
        ui::SkinnedWindow::keyPressEvent(event);
    }
}

namespace {

QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // Only local URLs naming an existing file are kept; folders and remote links are dropped.
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << url.toLocalFile();
    }
    return files;
}

} // namespace

void TFrmFastJoin::dragEnterEvent(QDragEnterEvent* event)
{
    // Drops are accepted only while Open is enabled and at least one file qualifies.
    if (BtnOpen->isEnabled() && !DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFrmFastJoin::dragMoveEvent(QDragMoveEvent* event)
{
    if (BtnOpen->isEnabled() && !DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFrmFastJoin::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (!BtnOpen->isEnabled() || files.isEmpty())
        return;
    event->acceptProposedAction();
    // Added after the drop has finished, so the source is not kept waiting.
    QPointer<TFrmFastJoin> self(this);
    // The guard skips the add if the window was deleted before the queued call runs.
    QMetaObject::invokeMethod(this, [self, files] {
        if (self)
            self->OpenVideoFiles(files);
    }, Qt::QueuedConnection);
}

void TFrmFastJoin::closeEvent(QCloseEvent* event)
{
    // The list is still growing: stop after the file being added, then close.
    if (adding_) {
        closeAfterAdding_ = true;
        event->ignore();
        return;
    }
    // The job may refuse, for example to keep a running join, and then the window stays open.
    if (!job_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    ui::SkinnedWindow::closeEvent(event);
}

void TFrmFastJoin::FormClose()
{
    // Events are cleared before closing the player. closed_ tells the destructor this clean-up has
    // already run.
    player_->SetEvents({});
    player_->Close(true);
    FreeShadow();
    if (ownQuery_)
        ownQuery_->DestroyDialog();
    SaveJoinOptions();
    closed_ = true;
}

} // namespace join
