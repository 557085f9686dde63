/*
 * Asks how a clip should be cut and where to put it, then returns the choices as
 * CutOutputSettings. ShowCutOptions calls PrepareForSource, which calls InitForSource, runs the
 * dialog modally and reads the widgets back through CollectSettings. InitForSource resets the
 * radio choice and adapts the shared encoding Settings only when the source's format, size or
 * frame rate differs from the previous call. BtnOkClick checks the folder, stores the chosen mode
 * in the options file and accepts, while Cancel rejects. CutOptionsDialogHost builds one dialog on
 * first use and deletes it on Destroy or with itself, so Settings and the LastSource fields carry
 * over between calls.
 */
#include "ui/cut/TFrmFastCutQuery.h"

#include "core/FormatCatalogue.h"
#include "core/LanguagePack.h"
#include "core/Options.h"
#include "core/Messages.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "ui/core/EncodingSettingsEditor.h"
#include "ui/core/TFrmMyEncode.h"
#include "ui/core/WindowLanguage.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

namespace cut {

namespace {

// Creates a child of type T with an object name and a fixed geometry. A plain QWidget has no
// setText, so for it the text is skipped at compile time.
template <typename T>
T* make(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height)
{
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    if constexpr (!std::is_same_v<T, QWidget>)
        w->setText(text);
    w->setGeometry(left, top, width, height);
    return w;
}

// Empty text is rejected before QFileInfo is asked, so an empty edit never counts as a folder.
bool isExistingFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

TFrmFastCutQuery::TFrmFastCutQuery(platform::IMessageBoxes& boxes, platform::IFileDialogs& dialogs,
    platform::IShell& shell, QWidget* parent)
    : QDialog(parent)
    , m_boxes(boxes)
    , m_dialogs(dialogs)
    , m_shell(shell)
{
    // The object name must match the QDialog#FrmFastCutQuery selector in the style sheet set
    // below.
    setObjectName(QStringLiteral("FrmFastCutQuery"));
    setWindowTitle(QStringLiteral("Cut"));
    setFixedSize(364, 388);
    setStyleSheet(QStringLiteral("QDialog#FrmFastCutQuery, QWidget#PanelButtom { background-color: rgb(219,228,237); }"
                                 " QLabel, QRadioButton { color: rgb(40,119,162); }"));

    // Covers the whole client area and parents every other control; its object name is the style
    // sheet's second selector.
    PanelButtom = make<QWidget>(this, "PanelButtom", {}, 0, 0, 364, 388);
    QWidget* p = PanelButtom;
    LabelFolder = make<QLabel>(p, "LabelFolder", QStringLiteral("Output folder"), 16, 12, 250, 16);
    EditPath = make<QLineEdit>(p, "EditPath", QStringLiteral("D:\\"), 16, 32, 262, 24);
    // The browse button sits inside the path edit at its right edge (262 - 26 = 236). The 26-pixel
    // right text margin set next keeps typed text from running under it.
    EditPathButton = make<QToolButton>(EditPath, "EditPathButton", QStringLiteral("..."), 262 - 26, 2, 24, 20);
    EditPath->setTextMargins(0, 0, 26, 0);
    BtnOpen = make<QPushButton>(p, "BtnOpen", QStringLiteral("Open"), 284, 31, 64, 26);

    RBtnFastCut = make<QRadioButton>(p, "RBtnFastCut", QStringLiteral("Fast cut"), 16, 68, 320, 20);
    LabelFast = make<QLabel>(p, "LabelFast",
        QStringLiteral("It's fast but the video header may be a few seconds longer. "
                       "The file format is the same as the original video."),
        34, 88, 314, 32);
    LabelFast->setWordWrap(true);
    RBtnSmartCut = make<QRadioButton>(p, "RBtnSmartCut", QStringLiteral("Smart cut"), 16, 124, 320, 20);
    LabelSmart = make<QLabel>(p, "LabelSmart",
        QStringLiteral("Exact start, no quality loss after the first keyframe. "
                       "The file format is the same as the original video."),
        34, 144, 314, 32);
    LabelSmart->setWordWrap(true);
    RBtnRecode = make<QRadioButton>(p, "RBtnRecode", QStringLiteral("Recode the video"), 16, 180, 320, 20);
    LabelRecode = make<QLabel>(p, "LabelRecode",
        QStringLiteral("Slow but precise. Different output video formats can be selected."), 34, 200, 314, 32);
    LabelRecode->setWordWrap(true);

    LabelFormat = make<QLabel>(p, "LabelFormat", QStringLiteral("File format"), 34, 241, 84, 16);
    EditFormat = make<QLineEdit>(p, "EditFormat", {}, 120, 238, 228, 22);
    LabelVideo = make<QLabel>(p, "LabelVideo", QStringLiteral("Video info"), 34, 269, 84, 16);
    EditVideo = make<QLineEdit>(p, "EditVideo", {}, 120, 266, 228, 22);
    LabelAudio = make<QLabel>(p, "LabelAudio", QStringLiteral("Audio info"), 34, 297, 84, 16);
    EditAudio = make<QLineEdit>(p, "EditAudio", {}, 120, 294, 228, 22);
    // Read-only displays, filled by RefreshSummaries from Settings.
    for (QLineEdit* e : { EditFormat, EditVideo, EditAudio })
        e->setEnabled(false);
    BtnSetting = make<QPushButton>(p, "BtnSetting", QStringLiteral("Encoding settings"), 120, 322, 140, 26);
    // Enabled only while Recode is checked; RBtnFastCutClick keeps it in step.
    BtnSetting->setEnabled(false);

    BtnOk = make<QPushButton>(p, "BtnOk", QStringLiteral("OK"), 188, 354, 76, 26);
    BtnCancel = make<QPushButton>(p, "BtnCancel", QStringLiteral("Cancel"), 272, 354, 76, 26);
    BtnOk->setDefault(true);
    // Starting choice until InitForSource picks one for the first source.
    RBtnFastCut->setChecked(true);

    connect(BtnOk, &QPushButton::clicked, this, &TFrmFastCutQuery::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnOpen, &QPushButton::clicked, this, &TFrmFastCutQuery::BtnOpenClick);
    connect(BtnSetting, &QPushButton::clicked, this, &TFrmFastCutQuery::BtnSettingClick);
    connect(EditPathButton, &QToolButton::clicked, this, &TFrmFastCutQuery::EditPathButtonClick);
    // All three buttons share one handler. toggled fires for the button that turns off as well as
    // the one that turns on, so a switch runs it twice; it only reads RBtnRecode, so both runs
    // agree.
    connect(RBtnFastCut, &QRadioButton::toggled, this, &TFrmFastCutQuery::RBtnFastCutClick);
    connect(RBtnSmartCut, &QRadioButton::toggled, this, &TFrmFastCutQuery::RBtnFastCutClick);
    connect(RBtnRecode, &QRadioButton::toggled, this, &TFrmFastCutQuery::RBtnFastCutClick);

    FormCreate();
}

TFrmFastCutQuery::~TFrmFastCutQuery()
{
    core::DestroyEncodingSettingsDialog();
}

void TFrmFastCutQuery::FormCreate()
{
    // A width of 0 means no source has been seen yet. InitForSource relies on this to take the
    // caller's folder and default settings once.
    LastSourceWidth = 0;
    // The compare ignores case, so any casing of "Smart" counts. "Fast", "Recode", empty or
    // unknown text all start new sources from fast cut.
    m_preferSmart = core::OptionsFile().ReadCutMode().compare(QLatin1String("Smart"), Qt::CaseInsensitive) == 0;
    core::LoadLanguage(this, core::CurrentLanguage());
}

bool TFrmFastCutQuery::ShowCutOptions(const QString& formatName, int frameWidth, int frameHeight, int frameRate,
    QString& outputFolder, CutOutputSettings& settings)
{
    // outputFolder works both ways. Its incoming value only seeds the path edit for the first
    // source. On acceptance it is replaced by the separator-terminated path from the edit. On
    // cancel, neither outputFolder nor settings is touched.
    PrepareForSource(formatName, frameWidth, frameHeight, frameRate, outputFolder);
    if (exec() != QDialog::Accepted)
        return false;
    settings = CollectSettings();
    outputFolder = settings.OutputFolder;
    return true;
}

void TFrmFastCutQuery::PrepareForSource(const QString& formatName, int frameWidth, int frameHeight, int frameRate,
    const QString& outputFolder)
{
    // OK is enabled on every show, whatever state a previous run left it in.
    BtnOk->setEnabled(true);
    // InitForSource takes rate, height and width in the reverse of this method's order.
    InitForSource(formatName, outputFolder, frameRate, frameHeight, frameWidth);
}

CutOutputSettings TFrmFastCutQuery::CollectSettings() const
{
    CutOutputSettings s;
    s.FastCut = RBtnFastCut->isChecked();
    s.SmartCut = RBtnSmartCut->isChecked();
    // After BtnOkClick this text is trimmed and ends with a separator.
    s.OutputFolder = EditPath->text().trimmed();
    s.Extension = Settings.Extension;
    s.VideoEncoder = core::ChoiceEncoder(Settings.VideoCodec);
    s.FrameRate = Settings.FrameRate;
    s.VideoBitrate = Settings.VideoBitrate;
    // A frame size equal to the source's (for example "1920x1080" for a 1920×1080 source) is sent
    // as an empty string; only a size that differs from the source is passed on.
    const QString sourceSize = QString::number(LastSourceWidth) + QLatin1Char('x') + QString::number(LastSourceHeight);
    s.FrameSize = Settings.FrameSize == sourceSize ? QString() : Settings.FrameSize;
    s.AudioEncoder = core::ChoiceEncoder(Settings.AudioCodec);
    s.AudioBitrate = Settings.AudioBitrate;
    s.SampleRate = Settings.SampleRate;
    s.Channels = Settings.Channels;
    return s;
}

void TFrmFastCutQuery::InitForSource(const QString& formatName, const QString& folder, int frameRate, int height,
    int width)
{
    // The same source again keeps the radio choice, Settings and summaries exactly as the user
    // last left them.
    if (formatName == LastSourceFormat && width == LastSourceWidth && height == LastSourceHeight
        && frameRate == LastSourceFrameRate)
        return;

    // RealMedia cannot be written back by stream copy.
    const bool fastPossible = formatName != QLatin1String("rm");
    // For a source that fails the check above, the fast and smart choices and their labels are
    // greyed out, leaving only Recode.
    for (QWidget* w : { static_cast<QWidget*>(RBtnFastCut), static_cast<QWidget*>(LabelFast),
             static_cast<QWidget*>(RBtnSmartCut), static_cast<QWidget*>(LabelSmart) })
        w->setEnabled(fastPossible);
    // A new source goes back to the remembered preference, discarding a Recode choice made for the
    // previous source.
    if (fastPossible)
        (m_preferSmart ? RBtnSmartCut : RBtnFastCut)->setChecked(true);
    else
        RBtnRecode->setChecked(true);
    // toggled only fires on a change, so the handler is called directly to sync BtnSetting when
    // the checked button stayed the same.
    RBtnFastCutClick();

    // Only before the first source does the caller's folder replace the edit's text (an empty one
    // leaves the current text) and Settings restart from defaults. Later sources keep the user's
    // folder and settings, only adapted.
    if (LastSourceWidth == 0) {
        if (!folder.isEmpty())
            EditPath->setText(folder);
        Settings = core::DefaultEncodingSettings();
    }
    core::AdaptToSource(Settings, width, height, frameRate);
    RefreshSummaries();

    // Recorded last. These become the comparison key for the next call and the source size used by
    // CollectSettings and BtnSettingClick.
    LastSourceFormat = formatName;
    LastSourceWidth = width;
    LastSourceHeight = height;
    LastSourceFrameRate = frameRate;
}

void TFrmFastCutQuery::RefreshSummaries()
{
    EditFormat->setText(Settings.Format);
    EditVideo->setText(core::VideoSummary(Settings));
    EditAudio->setText(core::AudioSummary(Settings));
}

void TFrmFastCutQuery::RBtnFastCutClick()
{
    BtnSetting->setEnabled(RBtnRecode->isChecked());
}

void TFrmFastCutQuery::BtnSettingClick()
{
    // The summaries are rewritten only when the editor returns true; otherwise the displayed
    // values stay as they were.
    if (core::EditEncodingSettings(Settings, LastSourceWidth, LastSourceHeight, LastSourceFrameRate))
        RefreshSummaries();
}

void TFrmFastCutQuery::EditPathButtonClick()
{
    const QString current = EditPath->text();
    // The folder browser starts at the current text only if that is an existing folder.
    const QString start = isExistingFolder(current) ? current : QString();
    const QString chosen = m_dialogs.BrowseFolder(this, QString(), start);
    // A cancelled browse (empty result) falls back to the current text, which is written back only
    // if it exists. An invalid typed path is therefore left as typed rather than cleared.
    const QString path = chosen.isEmpty() ? current : chosen;
    if (isExistingFolder(path))
        EditPath->setText(path);
}

void TFrmFastCutQuery::BtnOpenClick()
{
    // Trimmed the same way as in BtnOkClick, so both buttons judge the same path.
    const QString path = EditPath->text().trimmed();
    if (isExistingFolder(path))
        m_shell.OpenFolder(path);
    else
        m_boxes.Information(this, core::Messages().MS_PathNotExist);
}

void TFrmFastCutQuery::BtnOkClick()
{
    // The trimmed text is written back so the user sees exactly the path that was checked.
    QString path = EditPath->text().trimmed();
    EditPath->setText(path);
    if (!isExistingFolder(path)) {
        m_boxes.Information(this, core::Messages().MS_PathNotExist);
        return;
    }
    // Appends a separator only when one is missing, so a path that already ends with one is left
    // unchanged.
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    EditPath->setText(path);
    // Remembered for the next editor; a failed write only loses that convenience.
    if (!RBtnRecode->isChecked())
        m_preferSmart = RBtnSmartCut->isChecked();
    core::OptionsFile().WriteCutMode(CutModeText());
    accept();
}

QString TFrmFastCutQuery::CutModeText() const
{
    // Smart is tested first. Any state that is neither Smart nor Recode maps to "Fast".
    if (RBtnSmartCut->isChecked())
        return QStringLiteral("Smart");
    return RBtnRecode->isChecked() ? QStringLiteral("Recode") : QStringLiteral("Fast");
}

// Only stores the services and parent; no dialog is built until Dialog() is first called.
CutOptionsDialogHost::CutOptionsDialogHost(platform::IMessageBoxes& boxes, platform::IFileDialogs& dialogs,
    platform::IShell& shell, QWidget* parent)
    : m_boxes(boxes)
    , m_dialogs(dialogs)
    , m_shell(shell)
    , m_parent(parent)
{
}

CutOptionsDialogHost::~CutOptionsDialogHost()
{
    Destroy();
}

bool CutOptionsDialogHost::ShowCutOptions(const QString& formatName, int frameWidth, int frameHeight,
    int frameRate, QString& outputFolder, CutOutputSettings& settings)
{
    // Every call goes through Dialog(), so the first one builds the dialog and later ones reuse it
    // with its kept settings.
    return Dialog().ShowCutOptions(formatName, frameWidth, frameHeight, frameRate, outputFolder, settings);
}

TFrmFastCutQuery& CutOptionsDialogHost::Dialog()
{
    // m_dialog is a QPointer, so it also reads null after the dialog was deleted elsewhere (for
    // example with its parent), and a new one is built then.
    if (!m_dialog)
        m_dialog = new TFrmFastCutQuery(m_boxes, m_dialogs, m_shell, m_parent);
    return *m_dialog;
}

void CutOptionsDialogHost::Destroy()
{
    // Deleting null does nothing, so Destroy may run more than once. Resetting the pointer keeps
    // Existing() null until the next Dialog().
    delete m_dialog;
    m_dialog = nullptr;
}

} // namespace cut
