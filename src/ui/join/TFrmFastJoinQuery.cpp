/*
 * Builds the join options dialog in code and drives it for each join. ShowJoinOptions first adapts
 * the kept encoding settings to the source through InitForSource, then runs the dialog modally,
 * then on acceptance reads the folder, name and encoder choices back through Output. Settings and
 * the last source's width, height and frame rate persist between calls, so a repeated source
 * leaves everything as the user last left it. Only the first source seeds the folder, the name and
 * the default settings. OK validates the target before accepting, and the settings button passes
 * Settings to the injected editor and then refreshes the three read-only summaries.
 */
#include "ui/join/TFrmFastJoinQuery.h"

#include "core/FormatCatalogue.h"
#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "core/TimeText.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"
#include "ui/core/EncodingSettingsEditor.h"
#include "ui/core/TFrmMyEncode.h"
#include "ui/core/WindowLanguage.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace join {

namespace {

// An empty path counts as no folder without consulting the file system.
bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QFrame* Separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Sets the object name and returns the widget with its own type, so each member can be created and
// named in a single assignment.
template <typename W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

// The settings editor defaults to core::EditEncodingSettings; SetEditSettings can replace it or
// clear it.
TFrmFastJoinQuery::TFrmFastJoinQuery(platform::IMessageBoxes& boxes, platform::IShell& shell,
    platform::IFileDialogs& browser, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , boxes_(boxes)
    , shell_(shell)
    , browser_(browser)
    , editSettings_(&core::EditEncodingSettings)
{
    setObjectName(QStringLiteral("FrmFastJoinQuery"));
    setWindowTitle(QStringLiteral("Join"));
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(219, 228, 237));
    pal.setColor(QPalette::WindowText, QColor(40, 119, 162));
    setPalette(pal);
    setAutoFillBackground(true);

    LabelName = Named(new QLabel(QStringLiteral("File name"), this), "LabelName");
    EditName = Named(new QLineEdit(this), "EditName");
    LabelFolder = Named(new QLabel(QStringLiteral("Output folder"), this), "LabelFolder");
    EditPath = Named(new QLineEdit(this), "EditPath");
    // The folder icon inside the path field opens the folder browser through EditPathButtonClick.
    QAction* browse = EditPath->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("EditPathButton"));
    BtnOpen = Named(new QPushButton(QStringLiteral("Open"), this), "BtnOpen");
    RzSeparator4 = Separator(this, "RzSeparator4");
    LabelFormat = Named(new QLabel(QStringLiteral("File format"), this), "LabelFormat");
    EditFormat = Named(new QLineEdit(this), "EditFormat");
    LabelVideoInfo = Named(new QLabel(QStringLiteral("Video info"), this), "LabelVideoInfo");
    EditVideo = Named(new QLineEdit(this), "EditVideo");
    LabelAudioInfo = Named(new QLabel(QStringLiteral("Audio info"), this), "LabelAudioInfo");
    EditAudio = Named(new QLineEdit(this), "EditAudio");
    BtnSetting = Named(new QPushButton(QStringLiteral("Encoding settings"), this), "BtnSetting");
    RzSeparator3 = Separator(this, "RzSeparator3");
    BtnOk = Named(new QPushButton(QStringLiteral("OK"), this), "BtnOk");
    BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
    // RefreshSummaries is the only writer of these three fields.
    for (QLineEdit* e : {EditFormat, EditVideo, EditAudio})
        e->setReadOnly(true);
    EditName->setMinimumWidth(300);
    BtnOk->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(LabelName, 0, 0);
    grid->addWidget(EditName, 0, 1, 1, 2);
    grid->addWidget(LabelFolder, 1, 0);
    grid->addWidget(EditPath, 1, 1);
    grid->addWidget(BtnOpen, 1, 2);
    grid->addWidget(RzSeparator4, 2, 0, 1, 3);
    grid->addWidget(LabelFormat, 3, 0);
    grid->addWidget(EditFormat, 3, 1, 1, 2);
    grid->addWidget(LabelVideoInfo, 4, 0);
    grid->addWidget(EditVideo, 4, 1, 1, 2);
    grid->addWidget(LabelAudioInfo, 5, 0);
    grid->addWidget(EditAudio, 5, 1, 1, 2);
    auto* settingRow = new QHBoxLayout;
    settingRow->addStretch();
    settingRow->addWidget(BtnSetting);
    grid->addLayout(settingRow, 6, 0, 1, 3);
    grid->addWidget(RzSeparator3, 7, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    grid->addLayout(buttons, 8, 0, 1, 3);
    setLayout(grid);
    // The dialog takes the layout's size hint and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnOk, &QPushButton::clicked, this, &TFrmFastJoinQuery::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnSetting, &QPushButton::clicked, this, &TFrmFastJoinQuery::BtnSettingClick);
    connect(BtnOpen, &QPushButton::clicked, this, &TFrmFastJoinQuery::BtnOpenClick);
    connect(browse, &QAction::triggered, this, &TFrmFastJoinQuery::EditPathButtonClick);

    // Runs only after every widget exists and carries its object name.
    FormCreate();
}

TFrmFastJoinQuery::~TFrmFastJoinQuery()
{
    // FormDestroy: the shared encoding settings dialog goes with this one, so
    // the next options dialog starts it afresh.
    core::DestroyEncodingSettingsDialog();
}

void TFrmFastJoinQuery::FormCreate()
{
    // A width of 0 means no source has been seen yet; InitForSource treats it as first use.
    LastSourceWidth = 0;
    core::LoadLanguage(this, core::CurrentLanguage());
}

bool TFrmFastJoinQuery::ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out)
{
    InitForSource(w, h, r, folder, name);
    // On cancel, folder, name and out are left untouched.
    if (exec() != QDialog::Accepted)
        return false;
    // folder and name are replaced by Output's values, so the caller gets the trimmed folder and
    // the trimmed name with the format's extension appended.
    out = Output(w, h);
    folder = out.Folder;
    name = out.Name;
    return true;
}

JoinOutput TFrmFastJoinQuery::Output(int sourceWidth, int sourceHeight) const
{
    JoinOutput out;
    out.Folder = EditPath->text().trimmed();
    out.Name = EditName->text().trimmed() + core::ExtensionOf(Settings.Format);
    out.VideoEncoder = core::ChoiceEncoder(Settings.VideoCodec);
    out.VideoBitrate = Settings.VideoBitrate;
    out.FrameRate = Settings.FrameRate;
    const QString sourceSize = QString::number(sourceWidth) + QLatin1Char('x') + QString::number(sourceHeight);
    // Equal sizes give an empty frame size, so the output carries a frame size only when it
    // differs from the source. Example: a 1920 by 1080 source builds "1920x1080", and a setting of
    // "1920x1080" becomes empty, while "1280x720" is kept.
    out.FrameSize = Settings.FrameSize == sourceSize ? QString() : Settings.FrameSize;
    out.AudioEncoder = core::ChoiceEncoder(Settings.AudioCodec);
    out.AudioBitrate = Settings.AudioBitrate;
    out.SampleRate = Settings.SampleRate;
    out.Channels = Settings.Channels;
    return out;
}

void TFrmFastJoinQuery::InitForSource(int w, int h, int r, const QString& folder, const QString& name)
{
    // For the same source as last time, the user's fields and settings stay as they are, and the
    // folder and name passed in are ignored.
    if (w == LastSourceWidth && h == LastSourceHeight && r == LastSourceFrameRate)
        return;
    // Only the first source fills the fields, and only from non-empty values; it also resets
    // Settings to the defaults before they are adapted.
    if (LastSourceWidth == 0) {
        if (!folder.isEmpty())
            EditPath->setText(folder);
        if (!name.isEmpty())
            EditName->setText(name);
        Settings = core::DefaultEncodingSettings();
    }
    // Every new source adapts the kept settings, not a fresh copy.
    core::AdaptToSource(Settings, w, h, r);
    RefreshSummaries();
    // Recorded after adapting, so the next call with the same values returns early.
    LastSourceWidth = w;
    LastSourceHeight = h;
    LastSourceFrameRate = r;
}

void TFrmFastJoinQuery::RefreshSummaries()
{
    EditFormat->setText(Settings.Format);
    EditVideo->setText(core::VideoSummary(Settings));
    EditAudio->setText(core::AudioSummary(Settings));
}

void TFrmFastJoinQuery::BtnSettingClick()
{
    // With no editor set, the button does nothing; the summaries refresh only when the editor
    // reports OK. The last source's dimensions are passed along.
    if (editSettings_ && editSettings_(Settings, LastSourceWidth, LastSourceHeight, LastSourceFrameRate))
        RefreshSummaries();
}

void TFrmFastJoinQuery::BtnOkClick()
{
    QString path = EditPath->text();
    QString name = EditName->text();
    // An empty message means the target passed.
    const QString message = CheckJoinTarget(path, name, core::ExtensionOf(Settings.Format));
    // Whatever path holds after the check is written back to the field, even when a message
    // follows.
    EditPath->setText(path);
    // The name is trimmed only once the folder has passed.
    if (IsFolder(path))
        EditName->setText(name);
    // On a message, the dialog stays open for correction.
    if (!message.isEmpty()) {
        boxes_.Information(this, message);
        return;
    }
    accept();
}

void TFrmFastJoinQuery::BtnOpenClick()
{
    // The path is trimmed first; anything that is not an existing folder gets MS_PathNotExist
    // instead.
    const QString path = EditPath->text().trimmed();
    if (IsFolder(path))
        shell_.OpenFolder(path);
    else
        boxes_.Information(this, core::Messages().MS_PathNotExist);
}

void TFrmFastJoinQuery::EditPathButtonClick()
{
    // A cancelled browse, or a result that is not a folder, leaves the field unchanged.
    const QString folder = BrowseForFolder(EditPath->text());
    if (IsFolder(folder))
        EditPath->setText(folder);
}

QString TFrmFastJoinQuery::BrowseForFolder(const QString& start)
{
    // A start that is not a folder is dropped, so cancelling then returns an empty string.
    const QString from = IsFolder(start) ? start : QString();
    QString chosen = browser_.BrowseFolder(this, QString(), from);
    // Example: "/data/out/" becomes "/data/out", while "/" stays because its size is 1.
    if (!chosen.isEmpty()) {
        // No trailing separator unless it is the root.
        while (chosen.size() > 1 && (chosen.endsWith(QLatin1Char('/')) || chosen.endsWith(QDir::separator())))
            chosen.chop(1);
        return chosen;
    }
    // On cancel, the start is returned as filtered above.
    return from;
}

} // namespace join
