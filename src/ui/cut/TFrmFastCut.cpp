/*
 * Runs a video cutting window. The user opens a source, plays it in a preview panel, sets start
 * and end tags by buttons, keys or by dragging two markers above the position bar, keeps clips as
 * rows in a scrolling list and starts a cut job. Clip state lives in a CutSegmentList and the cut
 * in a CutJob; their signals are mirrored into markers, bar, rows and labels. Player position
 * reports settle seeks: one is in flight at a time, bar moves meanwhile leave one deferred seek,
 * and a guard timer frees a seek that never reports. Background lookups find the keyframe before
 * each row start for row hints and the job, discarding results from an earlier source.
 */
#include "ui/cut/TFrmFastCut.h"

#include "core/AppPaths.h"
#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "core/Options.h"
#include "core/TimeText.h"
#include "job/EncoderAdapter.h"
#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "ui/BmpButton.h"
#include "ui/PanelProcess.h"
#include "ui/Picture.h"
#include "ui/TrackBar.h"
#include "ui/cut/TFrmFastCutQuery.h"

#include <QCloseEvent>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace cut {

namespace {

const QColor AccentColour(50, 152, 204);
const QColor RowSelectedColour(175, 196, 216);
const char* const VideoFilter =
    "Video files|*.3GP;*.ASF;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;*.NSV;*.OGM;*.RM;*.RMVB;"
    "*.TP;*.TS;*.VOB;*.WMV;|All Files|*.*";

// The time line: TrackBarPos at left 8, width 472, its top inside PanelTrackBar.
constexpr int BarLeft = 8;
constexpr int BarWidth = 472;
constexpr int BarTop = 20;
constexpr int BarHeight = 22;
// The markers sit 16 px above the bar, inside PanelTrackBar.
constexpr int MarkerTop = BarTop - 16;
// The time line runs from x 18 (8 + 10) to x 471 (8 + 472 - 9) in PanelTrackBar. The list maps tag
// values onto this span.
constexpr int TimeLineX0 = BarLeft + 10;
constexpr int TimeLineX1 = BarLeft + BarWidth - 9;
// This is the step back for the previous keyframe, in the player's time unit; the byte-mode branch
// of BtnPreKeyClick treats it as two seconds.
constexpr std::int64_t KeyStepBack = 2'000'000;

// With the default invalid colour the panel is not filled, so its parent's background shows
// through.
QFrame* makePanel(QWidget* parent, const char* name, const QRect& geometry, const QColor& colour = QColor())
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(geometry);
    if (colour.isValid()) {
        QPalette p = panel->palette();
        p.setColor(QPalette::Window, colour);
        panel->setPalette(p);
        panel->setAutoFillBackground(true);
    }
    return panel;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

// The hot picture is the picture name plus "Hot". A caption is drawn to the right of the picture.
// No focus policy means clicking these buttons never takes keyboard focus away.
ui::BmpButton* makeButton(QWidget* parent, const char* name, const QRect& geometry, const QString& picture,
    const QString& hint, const QString& caption = {})
{
    auto* button = new ui::BmpButton(parent, QLatin1String(name), geometry);
    if (!picture.isEmpty())
        button->SetPictures(picture, picture + QStringLiteral("Hot"));
    if (!hint.isEmpty())
        button->setToolTip(hint);
    if (!caption.isEmpty()) {
        button->setText(caption);
        button->SetCaptionPlace(ui::BmpButton::CaptionPlace::Right);
    }
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The size fitted into a box: unchanged when it fits, else both sides times
// the smaller ratio, rounded.
QSize FitInside(QSize size, QSize box)
{
    // A size that already fits is returned unchanged. For a box of 80 by 80, 488x289 gives ratios
    // 0.164 and 0.277; the smaller gives 80x47.
    if (box.width() >= size.width() && box.height() >= size.height())
        return size;
    const double ratio = std::min(double(box.width()) / size.width(), double(box.height()) / size.height());
    return QSize(int(RoundHalfEven(size.width() * ratio)), int(RoundHalfEven(size.height() * ratio)));
}

// This black square is the empty thumbnail of a new row and the background for a captured one.
QImage BlackThumbnail()
{
    QImage image(TFrmFastCut::ThumbSize, TFrmFastCut::ThumbSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

TFrmFastCut::TFrmFastCut(const Services& services, QWidget* parent)
    : ui::SkinnedWindow(QStringLiteral("FrmFastCut"), QSize(ClientWidth, ClientHeight), parent)
    , m_services(services)
{
    FormCreate();
}

TFrmFastCut::~TFrmFastCut()
{
    // The job and the player are children, destroyed after the members: they
    // go first, while the encoder they use still exists.
    if (m_player)
        m_player->disconnect(this);
    if (m_timerDisPic)
        m_timerDisPic->stop();
    // The encoder is stopped only when the window did not finish closeEvent, which sets m_closed.
    // An injected encoder takes precedence over the one this window owns.
    if (m_job && !m_closed) {
        if (job::IJobEncoder* encoder = m_services.encoder ? m_services.encoder : m_encoderAdapter.get())
            encoder->Stop(true);
    }
    // A hint lookup in flight holds its own probe; it only needs to end.
    m_hintFuture.waitForFinished();
    delete m_job;
    m_job = nullptr;
    delete m_player;
    m_player = nullptr;
}

void TFrmFastCut::FormCreate()
{
    // 1. No job, no output yet (the job starts idle).
    // 2. The CUT section of Options.ini.
    const core::EditorOptions options = core::OptionsFile().ReadEditor(core::EditorKind::Cut);
    // The open path is the starting folder for the file dialog and is written back on close.
    m_openPath = options.OpenPath;

    // A silent player is built with a default AudioOutputFactory.
    if (!m_services.silentPlayer)
        m_player = new media::TFFPlayer(this);
    else
        m_player = new media::TFFPlayer(media::TFFPlayer::AudioOutputFactory(), this);
    m_player->setObjectName(QStringLiteral("FFPlayer"));

    // Injected services win. Otherwise the window owns its own encoder (behind an EncoderAdapter),
    // options dialog host and SystemInfo in unique_ptr members, which are destroyed after the
    // explicit deletes in the destructor.
    job::IJobEncoder* encoder = m_services.encoder;
    if (!encoder) {
        m_encoder = std::make_unique<media::TFFEncoder>();
        m_encoder->setObjectName(QStringLiteral("FFEncoderDo"));
        m_encoderAdapter = std::make_unique<job::EncoderAdapter>(*m_encoder);
        encoder = m_encoderAdapter.get();
    }
    ICutOptionsDialog* dialog = m_services.options;
    if (!dialog) {
        m_optionsHost = std::make_unique<CutOptionsDialogHost>(m_services.boxes, m_services.dialogs, m_services.shell, this);
        dialog = m_optionsHost.get();
    }
    const platform::ISystemInfo* system = m_services.system;
    if (!system) {
        m_system = std::make_unique<platform::SystemInfo>();
        system = m_system.get();
    }

    // Controls come first because the list and job below take PanelList's width and PanelProcess.
    BuildControls();

    m_list = new CutSegmentList(m_services.boxes, this, this);
    m_list->SetBoxParent(this);
    m_list->SetTimeLine(TimeLineX0, TimeLineX1);
    // The range holder's width is the row width (PanelList width minus 8) less the 100 px
    // thumbnail column and an 8 px right margin, the same width AddRow gives row.holder.
    m_list->SetRangeHolderWidth(PanelList->width() - 8 - 100 - 8);
    m_job = new CutJob(*m_list, *encoder, *dialog, *PanelProcess, m_services.boxes, m_services.shell, *system, this);
    m_job->SetBoxParent(this);
    m_job->SetSource(m_player);
    m_job->SetPreview(this);
    m_job->OutputFolder = options.OutputFolder;
    m_job->FileNameAddition = options.FileNameAddition;
    // The rows' hints found the keyframes already: pressing Cut need not.
    m_job->KnownKeyframe = [this](std::int64_t start) {
        return m_keyOf.contains(start) ? m_keyOf.value(start) : CutJob::UnknownKeyframe;
    };

    m_timerDisPic = new QTimer(this);
    m_timerDisPic->setObjectName(QStringLiteral("TimerDisPic"));
    // 300 ms is the default thumbnail delay; ScheduleThumbnail sets the delay for each request.
    m_timerDisPic->setInterval(300);
    m_timerDisPic->setSingleShot(false);
    connect(m_timerDisPic, &QTimer::timeout, this, &TFrmFastCut::CaptureThumbnail);
    // A seek whose frame never comes (a failed one) holds the next for this long at most.
    m_seekGuard = new QTimer(this);
    m_seekGuard->setSingleShot(true);
    // After one second the guard calls SeekSettled, so a deferred seek is not held forever.
    m_seekGuard->setInterval(1000);
    connect(m_seekGuard, &QTimer::timeout, this, &TFrmFastCut::SeekSettled);

    // Wiring needs m_list, m_job and the player to exist.
    WireModel();
    WirePlayer();
    BuildKeys();

    // 3. The language pack, then 4. the set-up.
    ApplyLanguage(core::CurrentLanguage());
    SetTitle(core::CurrentLanguage() == QLatin1String("Chinese") ? QString::fromUtf8("Kliptor - 剪切")
                                                                 : QStringLiteral("Snipwell Cutter"));
    // ResetEditor disables the player controls and shows the step panel until a file opens.
    ResetEditor();
    TrackBarPos->SetSelectionColor(ui::TrackBar::AccentColor());
    PanelProcess->hide();
    {
        // Suppressed so that setting the initial volume (64 of 128) does not run TrackBarAChange,
        // which would touch the player and unmute it.
        ui::ChangeSuppressor quiet(TrackBarA);
        TrackBarA->SetPosition(TrackBarA->Max() / 2);
    }
    PanelProcess->BtnTaskPause()->setText(core::Messages().MS_BtnPause);
    PanelProcess->BtnTaskCancel()->setText(core::Messages().MS_Cancel);

    // Drops are accepted only while BtnOpen is enabled; see dragEnterEvent.
    setAcceptDrops(true);
    CenterOnScreen();
}

void TFrmFastCut::BuildControls()
{
    const QColor body = BodyColor();

    // The clip list side.
    PanelLeft = makePanel(this, "PanelLeft", QRect(8, 36, 377, 395), body);
    PanelLeftTop = makePanel(PanelLeft, "PanelLeftTop", QRect(0, 0, 377, 40));
    BtnOpen = makeButton(PanelLeftTop, "BtnOpen", QRect(4, 4, 84, 32), QStringLiteral("Open"), {}, QStringLiteral("Open"));
    BtnCut = makeButton(PanelLeftTop, "BtnCut", QRect(92, 4, 84, 32), QStringLiteral("Cut"), {}, QStringLiteral("Cut"));
    BtnAddItem = makeButton(PanelLeftTop, "BtnAddItem", QRect(306, 4, 32, 32), QStringLiteral("AddItem"),
        QStringLiteral("Add item"));
    BtnDelItem = makeButton(PanelLeftTop, "BtnDelItem", QRect(341, 4, 32, 32), QStringLiteral("Remove"),
        QStringLiteral("Remove"));

    ScrollBoxList = new QScrollArea(PanelLeft);
    ScrollBoxList->setObjectName(QStringLiteral("ScrollBoxList"));
    ScrollBoxList->setGeometry(0, 40, 377, 327);
    ScrollBoxList->setFrameShape(QFrame::NoFrame);
    ScrollBoxList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollBoxList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBoxList->setWidgetResizable(false);
    ScrollBoxList->verticalScrollBar()->setSingleStep(12);
    ScrollBoxList->viewport()->setAutoFillBackground(false);
    // PanelList is created without a parent; setWidget gives it to the scroll area, which then
    // owns it.
    PanelList = new QWidget();
    PanelList->setObjectName(QStringLiteral("PanelList"));
    PanelList->setAutoFillBackground(false);
    // Row width leaves room for the always-shown vertical scroll bar, so rows never need
    // horizontal scrolling.
    const int listWidth = 377 - ScrollBoxList->verticalScrollBar()->sizeHint().width();
    PanelList->resize(listWidth, RowHeight);
    ScrollBoxList->setWidget(PanelList);

    PanelLeftBottom = makePanel(PanelLeft, "PanelLeftBottom", QRect(0, 367, 377, 28));
    LabelItems = makeLabel(PanelLeftBottom, "LabelItems", {}, QRect(8, 0, 361, 28));

    // The preview side.
    PanelRight = makePanel(this, "PanelRight", QRect(393, 36, 488, 395), body);
    PanelRightTop = makePanel(PanelRight, "PanelRightTop", QRect(0, 0, 488, 26));
    BtnHelp = makeButton(PanelRightTop, "BtnHelp", QRect(462, 1, 24, 24), QStringLiteral("Help"), QStringLiteral("Help"));

    PanelPlayer = makePanel(PanelRight, "PanelPlayer", QRect(0, 26, 488, 289), Qt::black);
    // ResetEditor centres this step panel in the player panel; it hides once a file opens.
    PanelSM = makePanel(PanelPlayer, "PanelSM", QRect(0, 0, 350, 100), Qt::black);
    ImageSM = makeLabel(PanelSM, "ImageSM", {}, QRect(10, 10, 80, 80));
    ImageSM->setPixmap(ui::Picture::Load(QStringLiteral("Steps")).ForRatio(devicePixelRatioF()));
    const QColor stepInk(235, 240, 245);
    LabelStep1 = makeLabel(PanelSM, "LabelStep1", QStringLiteral("Step 1 - Open a video file"), QRect(100, 18, 245, 20));
    LabelStep2 = makeLabel(PanelSM, "LabelStep2", QStringLiteral("Step 2 - Set video clip start and end tags"),
        QRect(100, 40, 245, 20));
    LabelStep3 = makeLabel(PanelSM, "LabelStep3", QStringLiteral("Step 3 - start cutting"), QRect(100, 62, 245, 20));
    for (QLabel* step : { LabelStep1, LabelStep2, LabelStep3 }) {
        QPalette p = step->palette();
        p.setColor(QPalette::WindowText, stepInk);
        step->setPalette(p);
    }

    PanelTrackBar = makePanel(PanelRight, "PanelTrackBar", QRect(0, 315, 488, 74));
    TrackBarPos = new ui::TrackBar(PanelTrackBar, QStringLiteral("TrackBarPos"), QRect(BarLeft, BarTop, BarWidth, BarHeight));
    TrackBarPos->SetTrackOffset(8);
    const auto makeMarker = [this](const char* name, const QString& picture, const QString& hint, int tag) {
        QLabel* marker = makeLabel(PanelTrackBar, name, {}, QRect(0, MarkerTop, 16, 16));
        marker->setPixmap(ui::Picture::Load(picture).ForRatio(devicePixelRatioF()));
        marker->setCursor(Qt::PointingHandCursor);
        marker->setToolTip(hint);
        // Mouse events of both markers go through eventFilter, which tells them apart by pointer.
        marker->setProperty("Tag", tag);
        marker->installEventFilter(this);
        return marker;
    };
    ImageStart = makeMarker("ImageStart", QStringLiteral("MarkerStart"), QStringLiteral("Drag to set start tag"), 0);
    ImageEnd = makeMarker("ImageEnd", QStringLiteral("MarkerEnd"), QStringLiteral("Drag to set end tag"), 1);

    PanelBtn = makePanel(PanelTrackBar, "PanelBtn", QRect(0, 44, 488, 30));
    LabelVideoLenInfo = makeLabel(PanelBtn, "LabelVideoLenInfo", {}, QRect(8, 0, 190, 30));
    BtnPreKey = makeButton(PanelBtn, "BtnPreKey", QRect(200, 3, 24, 24), QStringLiteral("PreKey"), QStringLiteral("Previous keyframe"));
    BtnPlay = makeButton(PanelBtn, "BtnPlay", QRect(228, 3, 24, 24), QStringLiteral("Play"), QStringLiteral("Play"));
    // Play and Pause share one place; ShowPlayButton shows exactly one of them.
    BtnPause = makeButton(PanelBtn, "BtnPause", QRect(228, 3, 24, 24), QStringLiteral("Pause"), QStringLiteral("Pause"));
    BtnPause->hide();
    BtnStop = makeButton(PanelBtn, "BtnStop", QRect(256, 3, 24, 24), QStringLiteral("Stop"), QStringLiteral("Stop"));
    BtnNextFrame = makeButton(PanelBtn, "BtnNextFrame", QRect(284, 3, 24, 24), QStringLiteral("NextFrame"), QStringLiteral("Next frame"));
    BtnNextKey = makeButton(PanelBtn, "BtnNextKey", QRect(312, 3, 24, 24), QStringLiteral("NextKey"), QStringLiteral("Next keyframe"));
    BtnSound = makeButton(PanelBtn, "BtnSound", QRect(378, 3, 24, 24), QStringLiteral("Sound"), QStringLiteral("Mute"));
    // BtnSound and BtnSoundx share one place. Their Tag is passed to BtnSoundClick: 0 mutes and 1
    // unmutes.
    BtnSound->setProperty("Tag", 0);
    BtnSoundx = makeButton(PanelBtn, "BtnSoundx", QRect(378, 3, 24, 24), QStringLiteral("SoundOff"), QStringLiteral("Not muted"));
    BtnSoundx->setProperty("Tag", 1);
    BtnSoundx->hide();
    TrackBarA = new ui::TrackBar(PanelBtn, QStringLiteral("TrackBarA"), QRect(404, 5, 78, 20));
    // The volume bar runs from 0 to 128 in pages of 16; FormCreate sets it to the middle.
    TrackBarA->SetRange(0, 128);
    TrackBarA->SetPageSize(16);
    TrackBarA->SetTrackOffset(6);
    TrackBarA->setToolTip(QStringLiteral("Volume"));

    // The clip information, across the window under both sides: its four
    // captioned buttons do not fit beside the tag texts under the preview.
    PanelCutInfo = makePanel(this, "PanelCutInfo", QRect(8, 437, 873, 76), body);
    PanelCutInfo->setFrameShape(QFrame::Box);
    {
        QPalette p = PanelCutInfo->palette();
        p.setColor(QPalette::WindowText, AccentColour);
        PanelCutInfo->setPalette(p);
        QPalette ink = palette();
        ink.setColor(QPalette::WindowText, TextColor());
        ink.setColor(QPalette::ButtonText, TextColor());
        // These positions and widths are overwritten by LayoutCutInfo, which sizes the labels and
        // buttons to their text.
        LabelTime = makeLabel(PanelCutInfo, "LabelTime", QStringLiteral("Length"), QRect(0, 10, 10, 18));
        LabelFromTo = makeLabel(PanelCutInfo, "LabelFromTo", QStringLiteral("From To"), QRect(0, 44, 10, 18));
        LabelTime->setPalette(ink);
        LabelFromTo->setPalette(ink);
        BtnSetBegin = makeButton(PanelCutInfo, "BtnSetBegin", QRect(0, 38, 10, 30), {}, {}, QStringLiteral("Set as start tag"));
        BtnGoToBegin = makeButton(PanelCutInfo, "BtnGoToBegin", QRect(0, 38, 10, 30), {}, {}, QStringLiteral("Locate to the start tag"));
        BtnGoToEnd = makeButton(PanelCutInfo, "BtnGoToEnd", QRect(0, 38, 10, 30), {}, {}, QStringLiteral("Locate to the end tag"));
        BtnSetEnd = makeButton(PanelCutInfo, "BtnSetEnd", QRect(0, 38, 10, 30), {}, {}, QStringLiteral("Set as end tag"));
        for (ui::BmpButton* b : { BtnSetBegin, BtnGoToBegin, BtnGoToEnd, BtnSetEnd }) {
            b->setPalette(ink);
            b->setStyleSheet(QStringLiteral("border: 1px solid rgb(50,152,204); background: rgb(245,249,252);"));
        }
    }

    PanelProcess = new ui::PanelProcess(this);

    // The buttons.
    connect(BtnOpen, &QAbstractButton::clicked, this, &TFrmFastCut::OpenSource);
    // These lambdas use m_job and m_list, which FormCreate creates just after BuildControls
    // returns.
    connect(BtnCut, &QAbstractButton::clicked, this, [this] { m_job->StartCut(); });
    connect(BtnAddItem, &QAbstractButton::clicked, this, [this] { m_list->ActionAddItem(); });
    connect(BtnDelItem, &QAbstractButton::clicked, this, [this] { m_list->ActionRemove(); });
    connect(BtnHelp, &QAbstractButton::clicked, this, &TFrmFastCut::BtnHelpClick);
    connect(BtnPlay, &QAbstractButton::clicked, this, &TFrmFastCut::BtnPlayClick);
    connect(BtnPause, &QAbstractButton::clicked, this, &TFrmFastCut::BtnPlayClick);
    connect(BtnStop, &QAbstractButton::clicked, this, &TFrmFastCut::BtnStopClick);
    connect(BtnNextFrame, &QAbstractButton::clicked, this, &TFrmFastCut::BtnNextFrameClick);
    connect(BtnNextKey, &QAbstractButton::clicked, this, &TFrmFastCut::BtnNextKeyClick);
    connect(BtnPreKey, &QAbstractButton::clicked, this, &TFrmFastCut::BtnPreKeyClick);
    connect(BtnGoToBegin, &QAbstractButton::clicked, this, [this] { LocateTo(m_list->StartTag()); });
    connect(BtnGoToEnd, &QAbstractButton::clicked, this, [this] { LocateTo(m_list->EndTag()); });
    connect(BtnSetBegin, &QAbstractButton::clicked, this, [this] { m_list->ActionSetTag(TagKind::Start); });
    connect(BtnSetEnd, &QAbstractButton::clicked, this, [this] { m_list->ActionSetTag(TagKind::End); });
    connect(BtnSound, &QAbstractButton::clicked, this, [this] { BtnSoundClick(BtnSound->property("Tag").toInt()); });
    connect(BtnSoundx, &QAbstractButton::clicked, this, [this] { BtnSoundClick(BtnSoundx->property("Tag").toInt()); });
    connect(TrackBarA, &ui::TrackBar::Changed, this, &TFrmFastCut::TrackBarAChange);
    connect(TrackBarPos, &ui::TrackBar::Changed, this, &TFrmFastCut::TrackBarPosChange);
    connect(TrackBarPos, &ui::TrackBar::MousePressed, this, &TFrmFastCut::TrackBarPosMouseDown);
    connect(TrackBarPos, &ui::TrackBar::MouseReleased, this, &TFrmFastCut::TrackBarPosMouseUp);
    connect(PanelProcess, &ui::PanelProcess::TaskPauseClicked, this, [this] { m_job->BtnTaskPauseClick(); });
    connect(PanelProcess, &ui::PanelProcess::TaskCancelClicked, this, [this] { m_job->BtnTaskCancelClick(); });
}

void TFrmFastCut::BuildKeys()
{
    // Each key clicks its button, so it acts exactly as the button does and
    // only while the button is enabled (and, of a pair on one place, shown).
    const auto bind = [this](const QKeySequence& keys, std::function<ui::BmpButton*()> target) {
        // Window context: the keys work anywhere in this window but not in other windows.
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // Auto-repeat lets a held key repeat, for example stepping frame after frame with Right.
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, [target] {
            ui::BmpButton* button = target();
            // Visibility is checked relative to the window, so the hidden button of a shared place
            // is skipped even while the window itself is not shown.
            if (button && button->isEnabled() && button->isVisibleTo(button->window()))
                button->click();
        });
    };
    const auto fixed = [](ui::BmpButton* b) { return [b] { return b; }; };
    // Space goes to whichever of Play and Pause is shown; both call BtnPlayClick.
    bind(QKeySequence(Qt::Key_Space), [this] { return BtnPlay->isVisibleTo(this) ? BtnPlay : BtnPause; });
    bind(QKeySequence(Qt::Key_Right), fixed(BtnNextFrame));
    bind(QKeySequence(Qt::SHIFT | Qt::Key_Right), fixed(BtnNextKey));
    bind(QKeySequence(Qt::SHIFT | Qt::Key_Left), fixed(BtnPreKey));
    bind(QKeySequence(Qt::Key_I), fixed(BtnSetBegin));
    bind(QKeySequence(Qt::Key_O), fixed(BtnSetEnd));
    bind(QKeySequence(Qt::Key_Home), fixed(BtnGoToBegin));
    bind(QKeySequence(Qt::Key_End), fixed(BtnGoToEnd));
    bind(QKeySequence(Qt::Key_Insert), fixed(BtnAddItem));
    bind(QKeySequence(Qt::Key_Delete), fixed(BtnDelItem));
    bind(QKeySequence(Qt::CTRL | Qt::Key_O), fixed(BtnOpen));
    bind(QKeySequence(Qt::CTRL | Qt::Key_Return), fixed(BtnCut));
    // Cut answers both the main Return key and the keypad Enter.
    bind(QKeySequence(Qt::CTRL | Qt::Key_Enter), fixed(BtnCut));
    bind(QKeySequence(Qt::Key_M), [this] { return BtnSound->isVisibleTo(this) ? BtnSound : BtnSoundx; });
}

void TFrmFastCut::WireModel()
{
    CutSegmentList* list = m_list;
    connect(list, &CutSegmentList::MarkersChanged, this, [this](int startX, int endX) {
        // The 16 px images are placed around the tag pixel x: the start image spans x-13 to x+3,
        // and the end image spans x-3 to x+13.
        ImageStart->move(startX - 13, MarkerTop);
        ImageEnd->move(endX - 3, MarkerTop);
    });
    connect(list, &CutSegmentList::TimeLineEnabledChanged, this, [this](bool enabled) {
        // Double buffering is Qt's own; only the enabled state follows.
        ApplyEnabled();
    });
    connect(list, &CutSegmentList::BarRangeChanged, this, [this](int maximum) {
        // Updates from the model are suppressed so they do not come back as seeks through
        // TrackBarPosChange.
        ui::ChangeSuppressor quiet(TrackBarPos);
        TrackBarPos->SetRange(0, maximum);
    });
    connect(list, &CutSegmentList::BarPositionChanged, this, [this](int position) {
        ui::ChangeSuppressor quiet(TrackBarPos);
        TrackBarPos->SetPosition(position);
    });
    connect(list, &CutSegmentList::BarSelectionChanged, this, [this](int selStart, int selEnd) {
        TrackBarPos->SetSelStart(selStart);
        TrackBarPos->SetSelEnd(selEnd);
    });
    connect(list, &CutSegmentList::ClipTextsChanged, this, [this](const QString& fromTo, const QString& length) {
        LabelFromTo->setText(fromTo);
        LabelTime->setText(length);
        // Relayout is needed because the new texts change the label widths the buttons are placed
        // around.
        LayoutCutInfo();
    });
    connect(list, &CutSegmentList::ItemAdded, this, &TFrmFastCut::AddRow);
    connect(list, &CutSegmentList::ItemRemoved, this, &TFrmFastCut::RemoveRow);
    connect(list, &CutSegmentList::ItemsCleared, this, &TFrmFastCut::ClearRows);
    connect(list, &CutSegmentList::ItemChanged, this, &TFrmFastCut::RefreshRow);
    connect(list, &CutSegmentList::ItemSelectionChanged, this, &TFrmFastCut::ColourRow);
    connect(list, &CutSegmentList::ScrollToItem, this, &TFrmFastCut::ScrollToRow);
    connect(list, &CutSegmentList::SummaryChanged, LabelItems, &QLabel::setText);
    connect(list, &CutSegmentList::ThumbnailRequested, this, &TFrmFastCut::ScheduleThumbnail);
    // While the job works it disables editing; ApplyEnabled combines this with the other
    // conditions.
    connect(m_job, &CutJob::EditingEnabledChanged, this, [this](bool enabled) {
        m_editingEnabled = enabled;
        ApplyEnabled();
    });
}

void TFrmFastCut::WirePlayer()
{
    connect(m_player, &media::TFFPlayer::OnFileOpen, this, &TFrmFastCut::FFPlayerFileOpen);
    connect(m_player, &media::TFFPlayer::OnOpenFailed, this, &TFrmFastCut::FFPlayerOpenFailed);
    connect(m_player, &media::TFFPlayer::OnPosition2, this, &TFrmFastCut::FFPlayerPosition2);
    connect(m_player, &media::TFFPlayer::OnState, this, &TFrmFastCut::FFPlayerState);
}

void TFrmFastCut::ApplyEnabled()
{
    // There are three groups. Player controls need an open file and editing enabled. The time line
    // needs the list's time line enabled and editing enabled. The remaining buttons need only
    // editing enabled.
    const bool player = m_playerGroupEnabled && m_editingEnabled;
    for (QWidget* w : std::initializer_list<QWidget*> { BtnGoToBegin, BtnGoToEnd, BtnSetBegin, BtnSetEnd, BtnPreKey,
             BtnPlay, BtnPause, BtnStop, BtnNextFrame, BtnNextKey, BtnSound, BtnSoundx, TrackBarA })
        w->setEnabled(player);
    const bool timeLine = m_list->TimeLineEnabled() && m_editingEnabled;
    for (QWidget* w : std::initializer_list<QWidget*> { ImageStart, ImageEnd, TrackBarPos })
        w->setEnabled(timeLine);
    for (QWidget* w : std::initializer_list<QWidget*> { BtnOpen, BtnCut, BtnAddItem, BtnDelItem, BtnHelp })
        w->setEnabled(m_editingEnabled);
}

// Both labels are centred in the panel; for example, a 200 px label in the 873 px panel goes to x
// 336. Each tag button is sized to its text plus 16 px. Set and go-to start go left of the from-to
// label, go-to and set end go right, with 10 px gaps, all centred on that label's line.
void TFrmFastCut::LayoutCutInfo()
{
    LabelTime->adjustSize();
    LabelFromTo->adjustSize();
    const int w = PanelCutInfo->width();
    LabelTime->move((w - LabelTime->width()) / 2, LabelTime->y());
    LabelFromTo->move((w - LabelFromTo->width()) / 2, LabelFromTo->y());
    const auto fit = [](ui::BmpButton* b) { b->resize(b->sizeHint().width() + 16, b->height()); };
    for (ui::BmpButton* b : { BtnSetBegin, BtnGoToBegin, BtnGoToEnd, BtnSetEnd })
        fit(b);
    const int top = LabelFromTo->y() + (LabelFromTo->height() - BtnGoToBegin->height()) / 2;
    BtnGoToBegin->move(LabelFromTo->x() - 10 - BtnGoToBegin->width(), top);
    BtnSetBegin->move(BtnGoToBegin->x() - 10 - BtnSetBegin->width(), top);
    BtnGoToEnd->move(LabelFromTo->x() + LabelFromTo->width() + 10, top);
    BtnSetEnd->move(BtnGoToEnd->x() + BtnGoToEnd->width() + 10, top);
}

// Byte mode shows grouped byte counts; otherwise the value is shown as a media time.
QString TFrmFastCut::FormatPosition(std::int64_t value) const
{
    return m_list->ByteMode() ? core::FormatGrouped(value) : core::FormatMediaTime(value);
}

// ---------------------------------------------------------------- operations

void TFrmFastCut::ResetEditor()
{
    // ResetHints starts a new hint session, so lookups still running for the old source are
    // discarded when they finish.
    ResetHints();
    m_hasDeferredSeek = false;
    m_seekInFlight = false;
    if (m_seekGuard)
        m_seekGuard->stop();
    // -1 means no byte position has been reported yet; CurrentValue reads it as 0.
    m_lastBytes = -1;
    m_reachedEnd = false;
    m_list->ResetSource();
    LabelVideoLenInfo->setText(QStringLiteral("00:00:00:000 / 00:00:00:000"));
    LabelTime->setText(core::Messages().MS_Len + QStringLiteral(": ") + core::FormatMediaTime(0));
    LabelFromTo->setText(QStringLiteral("00:00:00:000  - -  00:00:00:000"));
    LayoutCutInfo();
    PanelSM->move((PanelPlayer->width() - PanelSM->width()) / 2, (PanelPlayer->height() - PanelSM->height()) / 2);
    PanelSM->show();
    m_playerGroupEnabled = false;
    ApplyEnabled();
    // A drag in progress is dropped so later position reports do not move a tag.
    for (DragState& d : m_drag)
        d.dragging = false;
}

void TFrmFastCut::OpenSource()
{
    // The media libraries are loaded on first use from the LibAV folder in the application folder;
    // without them nothing opens.
    if (!m_player->LibrariesLoaded() && !m_player->LoadLibraries(core::AppFolder() + QStringLiteral("LibAV/"))) {
        m_services.boxes.Error(this, core::Messages().MS_ErrorLib);
        return;
    }
    const QString file = m_services.dialogs.OpenFile(this, QString(),
        platform::NameFiltersFromPattern(QLatin1String(VideoFilter)), m_openPath);
    if (file.isEmpty())
        return;
    OpenFile(file);
}

void TFrmFastCut::OpenFile(const QString& fileName)
{
    if (!m_player->LibrariesLoaded() && !m_player->LoadLibraries(core::AppFolder() + QStringLiteral("LibAV/"))) {
        m_services.boxes.Error(this, core::Messages().MS_ErrorLib);
        return;
    }
    QCoreApplication::processEvents();
    PausePreview();
    // The old source is paused, closed and reset before the new one opens in PanelPlayer. The
    // outcome arrives through the handlers connected in WirePlayer.
    m_player->Close(false);
    ResetEditor();
    QCoreApplication::processEvents();
    m_player->Open(fileName, PanelPlayer, true);
}

void TFrmFastCut::PausePreview()
{
    if (!m_player->Paused()) {
        m_player->Pause();
        ShowPlayButton(true);
    }
}

void TFrmFastCut::ShowPlayButton(bool play)
{
    BtnPlay->setVisible(play);
    BtnPause->setVisible(!play);
}

std::int64_t TFrmFastCut::CurrentValue() const
{
    // In byte mode the value is the last reported byte offset, clamped to 0; otherwise it is the
    // player's position.
    if (m_list->ByteMode())
        return std::max<std::int64_t>(0, m_lastBytes);
    return m_player->Position();
}

void TFrmFastCut::CloseSource()
{
    PausePreview();
    m_player->Close(false);
    ResetEditor();
}

void TFrmFastCut::LocateTo(std::int64_t value)
{
    // Without a source length there is nothing to locate, and the bar is left alone.
    const std::int64_t length = m_list->SourceLength();
    if (length <= 0)
        return;
    PausePreview();
    ExactSeek(value);
    ui::ChangeSuppressor quiet(TrackBarPos);
    // The bar position is proportional to the value. For example, Max 1000, value 30 and length
    // 120 give 250. The update is suppressed so it does not seek a second time.
    TrackBarPos->SetPosition(static_cast<int>(static_cast<std::int64_t>(TrackBarPos->Max()) * value / length));
}

void TFrmFastCut::ExactSeek(std::int64_t value)
{
    const std::int64_t entry = CurrentValue();
    // Seeking to the current value does nothing.
    if (value == entry)
        return;
    const bool saved = m_player->Mute();
    m_player->SetMute(true);
    const int flags = m_list->ByteMode() ? media::sfByte : media::sfExact;
    // The seek is tried up to three times, stopping once the reported position differs from the
    // one on entry. It is not coalesced, and audio is muted for the whole attempt.
    for (int i = 0; i < 3; ++i) {
        if (CurrentValue() != entry)
            break;
        PlayerSeek(flags, value);
    }
    m_player->SetMute(saved);
}

// The probe decoder of the hint lookups, as the job's probe answers: a seek
// with the flags 0 lands on the keyframe at or before the position. Used by
// one lookup at a time, on a pool thread.
struct TFrmFastCut::HintProbe : job::IKeyframeProbe {
    media::TFFDecoder decoder;
    QString file;
    bool open = false;
    // The file is reopened only when it changes, so lookups for one source share one open decoder.
    bool OpenFile(const QString& fileName) override
    {
        if (open && file == fileName)
            return true;
        decoder.CloseFile();
        file = fileName;
        open = decoder.OpenFile(fileName);
        return open;
    }
    bool Seek(int flags, std::int64_t position) override
    {
        // Flags 0 become SeekBackward, so the decoder lands on the keyframe at or before the
        // position.
        return open && decoder.Seek(flags == 0 ? job::SeekBackward : flags, position);
    }
    bool DecodeNext() override { return open && decoder.DecodeNext(); }
    std::int64_t FrameTime() const override { return decoder.FrameTime(); }
    // Closing does nothing; the decoder stays open until the probe itself is dropped.
    void CloseFile() override {}
};

void TFrmFastCut::ResetHints()
{
    // The session counter lets finished lookups tell that their source has since changed; known
    // keyframes and queued starts are dropped with it.
    ++m_hintSession;
    m_keyOf.clear();
    m_hintQueue.clear();
    // A lookup still running keeps its own probe; the next source gets a new one.
    m_hintProbe.reset();
}

void TFrmFastCut::RequestFastCutHint(int index)
{
    // Hints are only looked up for a valid row of a time-based source with a length; byte mode
    // gets none.
    if (index < 0 || index >= m_list->Count() || m_list->ByteMode() || m_list->SourceLength() <= 0)
        return;
    const std::int64_t start = m_list->Items()[index].StartTime;
    // A start that is already known, queued or being looked up is not queued again.
    if (!m_keyOf.contains(start) && !m_hintQueue.contains(start) && !(m_hintBusy && m_hintRunning == start)) {
        // Only the newest start of a moving tag is worth looking up.
        m_hintQueue.append(start);
        // The queue keeps only the last MaxCutItems starts. NextHintLookup takes from the back, so
        // the newest start is looked up first.
        while (m_hintQueue.size() > CutSegmentList::MaxCutItems)
            m_hintQueue.removeFirst();
        NextHintLookup();
    }
    // Hints are refreshed even when nothing was queued, because the row's start may now match a
    // known result.
    ApplyHints();
}

void TFrmFastCut::NextHintLookup()
{
    // Only one lookup runs at a time; each finished one starts the next.
    if (m_hintBusy || m_hintQueue.isEmpty())
        return;
    if (!m_hintProbe)
        m_hintProbe = std::make_shared<HintProbe>();
    const std::int64_t start = m_hintQueue.takeLast();
    const QString file = m_player->FileName();
    // The task holds its own shared_ptr, so the probe stays alive while it runs even after
    // ResetHints drops the member.
    std::shared_ptr<HintProbe> probe = m_hintProbe;
    const int session = m_hintSession;
    m_hintBusy = true;
    m_hintRunning = start;
    // The future is kept in a member so the destructor can wait for a lookup still running.
    m_hintFuture = QtConcurrent::run([probe, file, start] {
        return probe->OpenFile(file) ? KeyframeAtOrBefore(*probe, start) : -1;
    });
    auto* watcher = new QFutureWatcher<std::int64_t>(this);
    // The watcher runs on the window's thread. It clears the busy flag, stores the result only if
    // the session has not changed (-1 included), and chains the next lookup.
    connect(watcher, &QFutureWatcher<std::int64_t>::finished, this, [this, watcher, session, start] {
        watcher->deleteLater();
        m_hintBusy = false;
        if (session == m_hintSession) {
            m_keyOf.insert(start, watcher->result());
            ApplyHints();
        }
        NextHintLookup();
    });
    watcher->setFuture(m_hintFuture);
}

QString TFrmFastCut::RowHint(int index) const
{
    if (index < 0 || index >= m_list->Count())
        return {};
    const std::int64_t start = m_list->Items()[index].StartTime;
    // The default -1 means rows not yet looked up and rows whose lookup failed both show no hint.
    const std::int64_t key = m_keyOf.value(start, -1);
    if (key < 0)
        return {};
    // There are two messages: one for a start that already lies on a keyframe, and one naming the
    // earlier keyframe. "1%" is replaced by the keyframe's time.
    const QString& text = key == start ? core::Messages().MS_FastCutStartAtTag : core::Messages().MS_FastCutStart;
    return core::ReplaceText(text, QStringLiteral("1%"), core::FormatMediaTime(key));
}

void TFrmFastCut::ApplyHints()
{
    // The row panel's hint shows over all its controls, which have none.
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i].panel->setToolTip(RowHint(i));
}

void TFrmFastCut::PlayerSeek(int flags, std::int64_t value, bool coalesce)
{
    // Coalesced calls come from bar moves. While a seek is in flight, each one overwrites the
    // deferred value, so dragging through 10, 20 and 30 sends only 30 after the first seek
    // settles.
    if (coalesce && m_seekInFlight) {
        m_hasDeferredSeek = true;
        m_deferredFlags = flags;
        m_deferredValue = value;
        return;
    }
    // A seek asked directly overrides one that waits.
    m_hasDeferredSeek = false;
    // The guard starts again with every seek sent.
    m_seekInFlight = true;
    m_seekGuard->start();
    m_player->Seek(flags, value);
}

void TFrmFastCut::SeekSettled()
{
    // Called by the first position report after a seek or by the guard's timeout. The deferred
    // seek is sent with audio disabled, and the player's previous setting is restored afterwards.
    m_seekGuard->stop();
    m_seekInFlight = false;
    if (!m_hasDeferredSeek)
        return;
    m_hasDeferredSeek = false;
    const bool disabled = m_player->DisableAudio();
    m_player->SetDisableAudio(true);
    PlayerSeek(m_deferredFlags, m_deferredValue);
    m_player->SetDisableAudio(disabled);
}

void TFrmFastCut::ScheduleThumbnail(int delayMs)
{
    // Nothing is captured without a selected row. The index is remembered so a later change of
    // selection cancels the capture.
    if (m_list->SelectedIndex() < 0)
        return;
    m_timerDisPic->stop();
    // A delay of zero or less falls back to 300 ms.
    m_timerDisPic->setInterval(delayMs > 0 ? delayMs : 300);
    m_thumbIndex = m_list->SelectedIndex();
    m_timerDisPic->start();
}

void TFrmFastCut::CaptureThumbnail()
{
    // The timer repeats, so it is stopped first to make each capture happen once.
    m_timerDisPic->stop();
    const int index = m_thumbIndex;
    if (index != m_list->SelectedIndex() || index < 0 || index >= m_rows.size())
        return;
    // What the panel shows, at its own size.
    QImage shot = PanelPlayer->grab().toImage();
    // On high-DPI screens grab returns device pixels; scaling back to the panel's size keeps the
    // thumbnail's proportions independent of the screen.
    if (shot.size() != PanelPlayer->size())
        shot = shot.scaled(PanelPlayer->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QSize fitted = FitInside(shot.size(), QSize(ThumbSize, ThumbSize));
    const QImage scaled = shot.scaled(fitted, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The scaled shot is centred on a black square. For example, 80x47 in 80x80 is drawn at (0,
    // 16).
    QImage thumb = BlackThumbnail();
    {
        QPainter p(&thumb);
        p.drawImage(QPoint((ThumbSize - fitted.width()) / 2, (ThumbSize - fitted.height()) / 2), scaled);
    }
    Row& row = m_rows[index];
    row.picture = thumb;
    row.thumb->setPixmap(QPixmap::fromImage(thumb));
}

// ------------------------------------------------------------- player events

void TFrmFastCut::FFPlayerFileOpen(std::int64_t ADuration, int, int, int, int)
{
    PanelSM->hide();
    std::int64_t length = ADuration;
    bool byteMode = false;
    // A negative duration with a known file size switches to byte mode, where the length is the
    // file size in bytes.
    if (ADuration < 0 && m_player->Decoder().FileSize() > 0) {
        byteMode = true;
        length = m_player->Decoder().FileSize();
    }
    if (length < 0)
        length = 0;
    m_lastBytes = -1;
    m_reachedEnd = false;
    // Resets the time line, enables it, adds the clip over the whole source
    // and asks for its thumbnail in 800 ms.
    m_player->SetAudioVolume(core::VolumeFromSlider(TrackBarA->Position()));
    // The player is muted when BtnSoundx is showing, so a new file keeps the window's mute state.
    m_player->SetMute(BtnSoundx->isVisibleTo(this));
    m_list->OpenSource(length, byteMode);
    LabelVideoLenInfo->setText(FormatPosition(0) + QStringLiteral(" / ") + FormatPosition(length));
    m_playerGroupEnabled = true;
    ApplyEnabled();
}

void TFrmFastCut::FFPlayerOpenFailed()
{
    ResetEditor();
    m_services.boxes.Error(this, core::Messages().MS_ErrorOpen);
}

void TFrmFastCut::FFPlayerPosition2(std::int64_t APTS, std::int64_t ABytes)
{
    // Any report ends the seek in flight, which may send the deferred seek.
    if (m_seekInFlight)
        SeekSettled();
    const std::int64_t length = m_list->SourceLength();
    // A report with neither a time nor a byte offset, or any report without a source length, is
    // ignored.
    if ((APTS < 0 && ABytes < 0) || length <= 0)
        return;
    m_reachedEnd = false;
    // The byte offset is kept whenever one is given; CurrentValue and BtnPreKeyClick read it in
    // byte mode.
    if (ABytes >= 0)
        m_lastBytes = ABytes;
    const std::int64_t position = m_list->ByteMode() ? ABytes : APTS;
    // A report without a value in the time line's unit moves nothing.
    if (position < 0)
        return;
    LabelVideoLenInfo->setText(FormatPosition(position) + QStringLiteral(" / ") + FormatPosition(length));
    // This is the marker being dragged: 0 for start, 1 for end, -1 for none.
    const int dragged = m_drag[0].dragging ? 0 : (m_drag[1].dragging ? 1 : -1);
    // While playing, or with no drag, the bar follows the report. For example, Max 1000 at 30 of
    // 120 gives 250. During a paused drag the report sets the tag instead.
    if (!m_player->Paused() || dragged < 0) {
        m_list->SetBarPosition(static_cast<int>(static_cast<std::int64_t>(TrackBarPos->Max()) * position / length));
    } else {
        // The dragged marker's tag takes the time of the frame actually shown.
        m_list->TrackTagFromPreview(dragged == 0 ? TagKind::Start : TagKind::End, position);
    }
}

void TFrmFastCut::FFPlayerState(media::TPlayState APlayState)
{
    // At the end the preview pauses and remembers it, so the next Play starts again from 0.
    if (APlayState == media::psEnd) {
        m_reachedEnd = true;
        PausePreview();
    }
}

// ------------------------------------------------------------------- buttons

void TFrmFastCut::BtnPlayClick()
{
    if (m_reachedEnd && m_player->Paused())
        PlayerSeek(media::sfExact, 0);
    // Plain frame stepping is restored before play, since BtnNextKeyClick may have switched to
    // keyframe steps.
    m_player->SetKeyframeStep(false);
    m_player->TogglePause();
    // The button shown follows the player's state after the toggle.
    ShowPlayButton(m_player->Paused());
}

void TFrmFastCut::BtnStopClick()
{
    m_player->SetKeyframeStep(false);
    // Stop seeks to 0; without a source length LocateTo does nothing.
    LocateTo(0);
}

void TFrmFastCut::BtnNextFrameClick()
{
    PausePreview();
    m_player->SetKeyframeStep(false);
    m_player->StepFrame();
}

void TFrmFastCut::BtnNextKeyClick()
{
    PausePreview();
    // With keyframe stepping on, the next step goes to the next keyframe rather than the next
    // frame.
    m_player->SetKeyframeStep(true);
    m_player->StepFrame();
}

void TFrmFastCut::BtnPreKeyClick()
{
    PausePreview();
    const std::int64_t length = m_list->SourceLength();
    // The mute state is saved in m_savedMute, the same member the bar and marker drags use.
    m_savedMute = m_player->Mute();
    m_player->SetMute(true);
    {
        ui::ChangeSuppressor quiet(TrackBarPos);
        std::int64_t current = m_player->Position();
        if (m_list->ByteMode()) {
            // Two seconds back in bytes, at the mean byte rate up to the frame shown.
            current = std::max<std::int64_t>(0, m_lastBytes);
            const std::int64_t pts = m_player->Position();
            // Bytes per time unit are taken from the frame shown. For example, at byte 5,000,000
            // and time 10,000,000, back is 5,000,000 × 2,000,000 / 10,000,000 = 1,000,000, so the
            // seek goes to 4,000,000.
            const std::int64_t back = pts > 0 ? static_cast<std::int64_t>(double(current) * KeyStepBack / pts) : 0;
            PlayerSeek(media::sfByte | media::sfKeyframe, std::max<std::int64_t>(0, current - back));
        } else {
            PlayerSeek(media::sfKeyframe, current - KeyStepBack);
        }
        if (length > 0)
            TrackBarPos->SetPosition(static_cast<int>(static_cast<std::int64_t>(TrackBarPos->Max()) * current / length));
    }
    m_player->SetMute(m_savedMute);
}

void TFrmFastCut::BtnSoundClick(int tag)
{
    // Tag 0 (BtnSound) mutes and shows BtnSoundx; tag 1 unmutes and shows BtnSound again.
    const bool mute = tag == 0;
    m_player->SetMute(mute);
    BtnSoundx->setVisible(mute);
    BtnSound->setVisible(!mute);
}

void TFrmFastCut::TrackBarAChange(int position)
{
    // Any volume change also unmutes and shows the unmuted button.
    m_player->SetAudioVolume(core::VolumeFromSlider(position));
    m_player->SetMute(false);
    BtnSoundx->hide();
    BtnSound->show();
}

void TFrmFastCut::TrackBarPosChange(int position)
{
    const std::int64_t length = m_list->SourceLength();
    if (length <= 0)
        return;
    PausePreview();
    m_player->SetDisableAudio(true);
    // The seek is coalesced, so a fast drag sends one seek per settled report. Audio is disabled
    // only around the call that sends it.
    PlayerSeek(m_list->ByteMode() ? media::sfByte : media::sfExact, m_list->ValueFromBarPosition(position), true);
    m_player->SetDisableAudio(false);
}

void TFrmFastCut::TrackBarPosMouseDown(Qt::MouseButton button, QPoint)
{
    if (button != Qt::LeftButton || !TrackBarPos->isEnabled())
        return;
    // Sound stays muted while the bar is held; the release restores the saved state.
    m_savedMute = m_player->Mute();
    m_player->SetMute(true);
}

void TFrmFastCut::TrackBarPosMouseUp(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton || !TrackBarPos->isEnabled())
        return;
    // x <= 8: the start; within 8 px of the right end: the end; else the nearest step.
    TrackBarPos->SetPosition(TrackBarPos->PositionFromX(pos.x()));
    // The bar is set to the released point without suppression, so its change handling seeks
    // there.
    m_player->SetMute(m_savedMute);
}

void TFrmFastCut::BtnHelpClick()
{
    m_services.shell.OpenUrl(QUrl::fromLocalFile(core::UserGuidePath(core::CurrentLanguage())));
}

// --------------------------------------------------------------- marker drag

void TFrmFastCut::ImageMarkerMouseDown(int which, Qt::MouseButton button, QPoint pos)
{
    QLabel* marker = Marker(which);
    if (button != Qt::LeftButton || !marker->isEnabled())
        return;
    // The point is kept in PanelTrackBar coordinates, because the marker's own coordinates shift
    // as it moves under the mouse.
    m_drag[which].last = marker->mapTo(PanelTrackBar, pos);
    m_drag[which].dragging = true;
    // Raised so the dragged marker stays above the other when they overlap.
    marker->raise();
    m_savedMute = m_player->Mute();
    m_player->SetMute(true);
}

void TFrmFastCut::MarkerMove(int which, QPoint panelPoint)
{
    DragState& drag = m_drag[which];
    const TagKind kind = which == 0 ? TagKind::Start : TagKind::End;
    const int pixel = which == 0 ? m_list->StartX() : m_list->EndX();
    // The marker moves by the mouse's movement since the last accepted point. For example, a start
    // at x 100 with the mouse going from 50 to 62 gives 112.
    const int candidate = pixel + (panelPoint.x() - drag.last.x());
    // Bounded by the other marker; the model moves the image and the bound.
    if (!m_list->MoveMarker(kind, candidate))
        return;
    // The last point is updated only when the model accepts the move, so a refused step is
    // measured again from the old point.
    drag.last = panelPoint;
    const int moved = which == 0 ? m_list->StartX() : m_list->EndX();
    // With its change handling: the preview seeks there, and the reports
    // that follow give the tag the time of the frame shown.
    TrackBarPos->SetPosition(m_list->BarPositionFromPixel(moved));
}

void TFrmFastCut::ImageMarkerMouseMove(int which, QPoint pos)
{
    if (!m_drag[which].dragging)
        return;
    MarkerMove(which, Marker(which)->mapTo(PanelTrackBar, pos));
}

void TFrmFastCut::ImageMarkerMouseUp(int which, Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton || !m_drag[which].dragging)
        return;
    // A final move to the release point; the tag is then committed through SetTag, but only while
    // a source is open.
    MarkerMove(which, Marker(which)->mapTo(PanelTrackBar, pos));
    m_drag[which].dragging = false;
    if (m_list->SourceLength() > 0) {
        const TagKind kind = which == 0 ? TagKind::Start : TagKind::End;
        m_list->SetTag(kind, which == 0 ? m_list->StartTag() : m_list->EndTag(), true);
    }
    // The mute state saved at mouse down is restored.
    m_player->SetMute(m_savedMute);
}

// --------------------------------------------------------------------- rows

void TFrmFastCut::AddRow(int index)
{
    Row row;
    // Rows are RowHeight apart below an 8 px top margin, span the list width minus 8, and are 100
    // px tall.
    const int width = PanelList->width() - 8;
    row.panel = makePanel(PanelList, "", QRect(8, 8 + index * RowHeight, width, 100), BodyColor());
    // The panel's Tag is its index plus 1, so 0 can mean "not a row" to ItemMouseDown.
    row.panel->setProperty("Tag", index + 1);
    row.thumb = makeLabel(row.panel, "", {}, QRect(8, 8, ThumbSize, ThumbSize));
    row.picture = BlackThumbnail();
    row.thumb->setPixmap(QPixmap::fromImage(row.picture));
    // The range holder is 7 px high at y 68 (100 - 32), right of the 100 px thumbnail column.
    // RefreshRow sizes its 3 px bar.
    row.holder = makePanel(row.panel, "", QRect(100, 100 - 32, width - 100 - 8, 7));
    row.holder->setFrameShape(QFrame::Box);
    {
        QPalette p = row.holder->palette();
        p.setColor(QPalette::WindowText, AccentColour);
        row.holder->setPalette(p);
    }
    row.bar = makePanel(row.holder, "", QRect(0, 2, row.holder->width(), 3), AccentColour);
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, TextColor());
    row.length = makeLabel(row.panel, "", QStringLiteral("00:00:00:000"), QRect(100, 31, width - 108, 16));
    row.fromTo = makeLabel(row.panel, "", QStringLiteral("00:00:00:000"), QRect(100, 47, width - 108, 16));
    for (QWidget* w : std::initializer_list<QWidget*> { row.panel, row.thumb, row.holder, row.bar, row.length, row.fromTo }) {
        w->installEventFilter(this);
        // Child controls get Tag 0, so ItemMouseDown climbs up to the row panel for the index.
        if (w != row.panel)
            w->setProperty("Tag", 0);
    }
    row.length->setPalette(ink);
    row.fromTo->setPalette(ink);
    // The row is inserted at its index; RenumberRows then moves and renumbers the later rows.
    m_rows.insert(index, row);
    RenumberRows();
    ResizeList();
    row.panel->show();
    // RefreshRow fills the texts and range bar and asks for the start's keyframe hint.
    RefreshRow(index);
}

void TFrmFastCut::RemoveRow(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // Deleting the panel deletes the row's child controls with it.
    delete m_rows[index].panel;
    m_rows.removeAt(index);
    RenumberRows();
    ResizeList();
}

void TFrmFastCut::ClearRows()
{
    for (Row& row : m_rows)
        delete row.panel;
    m_rows.clear();
    // A pending thumbnail capture is stopped, since its row is gone.
    m_timerDisPic->stop();
    ResizeList();
}

void TFrmFastCut::RenumberRows()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i].panel->move(8, 8 + i * RowHeight);
        m_rows[i].panel->setProperty("Tag", i + 1);
    }
}

void TFrmFastCut::ResizeList()
{
    // The list is at least one row tall, so an empty list keeps its height.
    PanelList->resize(PanelList->width(), std::max<int>(1, m_rows.size()) * RowHeight);
}

void TFrmFastCut::RefreshRow(int index)
{
    // The index must be valid both for the rows and for the list's items.
    if (index < 0 || index >= m_rows.size() || index >= m_list->Count())
        return;
    const TMyCutItem& item = m_list->Items()[index];
    Row& row = m_rows[index];
    row.fromTo->setText(item.FromToText);
    row.length->setText(item.LengthText);
    const int full = row.holder->width();
    // The range is clamped into the holder, and a negative RangeRight runs to its end. For
    // example, full 253, left 40, right -1 gives a bar from 40 to 253, 213 wide. The bar is never
    // narrower than 1 px.
    const int left = std::clamp(item.RangeLeft, 0, full);
    const int right = item.RangeRight < 0 ? full : std::clamp(item.RangeRight, left, full);
    row.bar->setGeometry(left, 2, std::max(1, right - left), 3);
    RequestFastCutHint(index);
}

void TFrmFastCut::ColourRow(int index, bool selected)
{
    if (index < 0 || index >= m_rows.size())
        return;
    QPalette p = m_rows[index].panel->palette();
    p.setColor(QPalette::Window, selected ? RowSelectedColour : BodyColor());
    m_rows[index].panel->setPalette(p);
}

void TFrmFastCut::ScrollToRow(int index)
{
    QScrollBar* bar = ScrollBoxList->verticalScrollBar();
    // Scrolls only as far as needed: up to the row's top, or down until its bottom edge is in
    // view.
    const int top = index * RowHeight;
    const int client = ScrollBoxList->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + RowHeight > bar->value() + client)
        bar->setValue(top + RowHeight - client);
}

QImage TFrmFastCut::RowThumbnail(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index].picture : QImage();
}

QWidget* TFrmFastCut::RowPanel(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows[index].panel : nullptr;
}

void TFrmFastCut::ItemMouseDown(QObject* control, Qt::MouseButton button)
{
    // Clicks on rows are ignored while the job is busy.
    if (button != Qt::LeftButton || m_job->Busy)
        return;
    // The row's index is the first tag above 0 of the control, its parent or
    // its grandparent, minus 1.
    int tag = 0;
    QObject* o = control;
    for (int level = 0; level < 3 && o && tag <= 0; ++level, o = o->parent())
        tag = o->property("Tag").toInt();
    if (tag > 0)
        m_list->ActionClickItem(tag - 1);
}

// ------------------------------------------------------------ events, close

bool TFrmFastCut::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        if (watched == ImageStart || watched == ImageEnd) {
            const int which = watched == ImageStart ? 0 : 1;
            if (type == QEvent::MouseButtonPress)
                ImageMarkerMouseDown(which, mouse->button(), pos);
            else if (type == QEvent::MouseMove)
                ImageMarkerMouseMove(which, pos);
            else
                ImageMarkerMouseUp(which, mouse->button(), pos);
            // Marker mouse events are consumed here and never reach the labels.
            return true;
        }
        if (type == QEvent::MouseButtonPress) {
            // A press on any part of a row selects that row; moves and releases pass on.
            for (const Row& row : m_rows) {
                if (watched == row.panel || watched == row.thumb || watched == row.holder || watched == row.bar
                    || watched == row.length || watched == row.fromTo) {
                    ItemMouseDown(watched, mouse->button());
                    return true;
                }
            }
        }
    }
    return ui::SkinnedWindow::eventFilter(watched, event);
}

namespace {

// The first dropped item when it is a local file (a folder is no video).
QString DroppedFile(const QMimeData* mime)
{
    // Only the first URL counts, and it must be a local file that exists; anything else gives an
    // empty name.
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty() || !mime->urls().first().isLocalFile())
        return {};
    const QString file = mime->urls().first().toLocalFile();
    return QFileInfo(file).isFile() ? file : QString();
}

} // namespace

void TFrmFastCut::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags are accepted only while BtnOpen is enabled, that is, while editing is allowed.
    if (BtnOpen->isEnabled() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFrmFastCut::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked again on every move over the window: a job may have started meanwhile.
    if (BtnOpen->isEnabled() && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFrmFastCut::dropEvent(QDropEvent* event)
{
    const QString file = DroppedFile(event->mimeData());
    if (!BtnOpen->isEnabled() || file.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened after the drop has finished, so the source's drag ends first.
    QTimer::singleShot(0, this, [this, file] { OpenFile(file); });
}

void TFrmFastCut::closeEvent(QCloseEvent* event)
{
    // Refused while the job's panel is on screen (working, paused or finished).
    if (PanelProcess->isVisible() || !m_job->FormCloseQuery()) {
        // The close is refused, and the window stays fully working.
        event->ignore();
        return;
    }
    // The player is disconnected before it is closed so no more reports reach this window.
    m_player->disconnect(this);
    m_timerDisPic->stop();
    // Only an options host this window owns is destroyed here.
    if (m_optionsHost)
        m_optionsHost->Destroy();
    m_player->Close(true);

    // The output folder and name addition come from the job, where the options dialog may have
    // changed them.
    core::EditorOptions options;
    options.OutputFolder = m_job->OutputFolder;
    options.FileNameAddition = m_job->FileNameAddition;
    options.OpenPath = m_openPath;
    QString error;
    // A failed write is reported, but the window still closes.
    if (!core::OptionsFile().WriteEditor(core::EditorKind::Cut, options, &error))
        m_services.boxes.Error(this, error);
    // m_closed tells the destructor not to stop the encoder again.
    m_closed = true;
    ui::SkinnedWindow::closeEvent(event);
}

} // namespace cut
