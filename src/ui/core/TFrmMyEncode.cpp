/*
 * Builds the encoding settings dialog in code with fixed geometry and runs it as one shared
 * instance. EditEncodingSettings creates it on first use. On every opening it calls
 * PrepareOpening, which copies the record into the lists, then exec, and on OK only ApplyTo, which
 * writes the lists back and resolves automatic entries. The format list drives the codec lists
 * through ComboBoxFormatChange. The frame size list enables the width and height boxes, whose
 * values are remembered in CustomWidth and CustomHeight across openings. Signals fire only for
 * user actions, so programmatic selections call the change handlers themselves.
 */
#include "ui/core/TFrmMyEncode.h"

#include "core/FormatCatalogue.h"
#include "core/LanguagePack.h"
#include "core/Messages.h"
#include "ui/core/EncodingSettingsEditor.h"
#include "ui/core/WindowLanguage.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace core {

namespace {

// Becomes null by itself when the dialog is deleted, so the next EditEncodingSettings call builds
// a new one.
QPointer<TFrmMyEncode> sharedDialog;

// Selects the entry equal to text regardless of case, or the first entry.
void SelectText(QComboBox* box, const QString& text)
{
    // MatchFixedString without MatchCaseSensitive compares whole strings while ignoring case; a
    // text that is not found selects entry 0.
    const int index = box->findText(text, Qt::MatchFixedString);
    box->setCurrentIndex(index >= 0 ? index : 0);
}

void FillList(QComboBox* box, const QStringList& items)
{
    box->clear();
    box->addItems(items);
}

// Refills a list and keeps the entry the user had, if the new list has it.
void RebuildKeepingText(QComboBox* box, const QStringList& items)
{
    // A codec picked before a format change stays selected if the new format's list has it;
    // otherwise entry 0 is selected.
    const QString remembered = box->currentText();
    FillList(box, items);
    SelectText(box, remembered);
}

int ClampedBoxValue(const QLineEdit* box, int low, int high)
{
    // An empty box therefore yields low. The validator caps input at five digits, so toInt cannot
    // overflow.
    const int value = box->text().toInt(); // 0 for an empty box
    return qBound(low, value, high);
}

QString Size(int width, int height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

} // namespace

TFrmMyEncode::TFrmMyEncode(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmMyEncode"));
    setWindowTitle(QStringLiteral("Encoding settings"));
    // Drops the context help button from the title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto label = [this](const char* name, const char* caption, int x, int y, int w) {
        auto* l = new QLabel(QString::fromLatin1(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(x, y, w, 24);
        return l;
    };
    auto combo = [this](const char* name, int x, int y, int w) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(false);
        c->setGeometry(x, y, w, 24);
        return c;
    };
    auto numberBox = [this](const char* name, int x, int y) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setGeometry(x, y, 64, 24);
        // Whole numbers only; the range is enforced when the box is left, so
        // a value can pass through an out-of-range state while being typed.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), e));
        return e;
    };

    // Labels left, lists right; the video and audio sections under their
    // bold headings.
    constexpr int labelX = 32, listX = 124, listW = 200, unitX = 332, row = 30;
    int y = 14;
    LabelFormat = label("LabelFormat", "Format", 16, y, 100);
    ComboBoxFormat = combo("ComboBoxFormat", listX, y, 260);

    y += 36;
    LabelVideo = label("LabelVideo", "Video", 16, y, 200);
    y += row;
    LabelEncoder = label("LabelEncoder", "Video codec", labelX, y, 90);
    ComboBoxEncoder = combo("ComboBoxEncoder", listX, y, listW);
    y += row;
    LabelVBitR = label("LabelVBitR", "Bitrate", labelX, y, 90);
    ComboBoxVideoBitRate = combo("ComboBoxVideoBitRate", listX, y, listW);
    LabelKbps1 = label("LabelKbps1", "Kbps", unitX, y, 50);
    y += row;
    LabelFramRate = label("LabelFramRate", "Frame rate", labelX, y, 90);
    ComboBoxFrameRate = combo("ComboBoxFrameRate", listX, y, listW);
    y += row;
    LabelFrameSize = label("LabelFrameSize", "Frame size", labelX, y, 90);
    ComboBoxFrameSize = combo("ComboBoxFrameSize", listX, y, listW);
    y += row;
    EditW = numberBox("EditW", listX, y);
    Labelx = label("Labelx", "X", listX + 64, y, 72);
    Labelx->setAlignment(Qt::AlignCenter);
    EditH = numberBox("EditH", listX + 136, y);

    y += 36;
    LabelAudio = label("LabelAudio", "Audio", 16, y, 200);
    y += row;
    LabelAEncoder = label("LabelAEncoder", "Audio codec", labelX, y, 90);
    ComboBoxAudioEncoder = combo("ComboBoxAudioEncoder", listX, y, listW);
    y += row;
    LabelABitR = label("LabelABitR", "Bitrate", labelX, y, 90);
    ComboBoxAudioBitRate = combo("ComboBoxAudioBitRate", listX, y, listW);
    Label1 = label("Label1", "Kbps", unitX, y, 50);
    y += row;
    LabelAudioSR = label("LabelAudioSR", "Sample rate", labelX, y, 90);
    ComboBoxAudioSR = combo("ComboBoxAudioSR", listX, y, listW);
    LabelHz = label("LabelHz", "Hz", unitX, y, 50);
    y += row;
    LabelAudioChannel = label("LabelAudioChannel", "Channel", labelX, y, 90);
    ComboBoxAudioChannel = combo("ComboBoxAudioChannel", listX, y, listW);

    y += 44;
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setGeometry(214, y, 80, 28);
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(304, y, 80, 28);
    // The height follows the last row: the buttons' top, plus their 28-pixel height, plus a
    // 14-pixel margin.
    setFixedSize(400, y + 28 + 14);

    // Headings keep a bold font of their own; LoadLanguage gives them the
    // window font's family.
    for (QLabel* heading : {LabelVideo, LabelAudio}) {
        QFont font = heading->font();
        font.setBold(true);
        heading->setFont(font);
    }

    // activated fires on user choices only, not on setCurrentIndex, so code that selects a format
    // or size calls the handler itself.
    connect(ComboBoxFormat, &QComboBox::activated, this, &TFrmMyEncode::ComboBoxFormatChange);
    connect(ComboBoxFrameSize, &QComboBox::activated, this, &TFrmMyEncode::ComboBoxFrameSizeChange);
    // textChanged keeps the remembered custom size in step while the user types; editingFinished
    // clamps it when the box is left.
    connect(EditW, &QLineEdit::textChanged, this, &TFrmMyEncode::EditWChange);
    connect(EditH, &QLineEdit::textChanged, this, &TFrmMyEncode::EditHChange);
    connect(EditW, &QLineEdit::editingFinished, this, &TFrmMyEncode::EditWExit);
    connect(EditH, &QLineEdit::editingFinished, this, &TFrmMyEncode::EditHExit);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Zero in both fields marks the custom size as not yet seeded; PrepareOpening fills it from
    // the first record it receives.
    CustomWidth = 0;
    CustomHeight = 0;
    LoadLanguage(this, CurrentLanguage());

    FillList(ComboBoxVideoBitRate, VideoBitrateList());
    FillList(ComboBoxAudioSR, SampleRateList());
    FillList(ComboBoxFrameSize, FrameSizeList());
    FillList(ComboBoxAudioChannel, ChannelList());
    // These lists do not depend on the format and are filled once. The codec, frame rate and audio
    // bitrate lists are filled by ComboBoxFormatChange.
    FillList(ComboBoxFormat, FormatDescriptions());
}

void TFrmMyEncode::SelectInitialFormat(const QString& format)
{
    SelectText(ComboBoxFormat, format);
    ComboBoxFormatChange();
}

void TFrmMyEncode::ComboBoxFormatChange()
{
    // Each codec list starts with the automatic entry. ApplyTo later hands that entry's text to
    // the resolve functions like any other choice.
    const OutputFormat* format = FindFormat(ComboBoxFormat->currentText());
    const QString name = format ? format->Name : QString();
    const QString autoText = Messages().MS_Auto;
    RebuildKeepingText(ComboBoxEncoder, QStringList{autoText} + VideoCodecList(name));
    RebuildKeepingText(ComboBoxAudioEncoder, QStringList{autoText} + AudioCodecList(name));
    RebuildKeepingText(ComboBoxFrameRate, FrameRateList());
    RebuildKeepingText(ComboBoxAudioBitRate, AudioBitrateList());
}

void TFrmMyEncode::ComboBoxFrameSizeChange()
{
    // Custom is recognised by its text, not its index. The boxes are enabled or disabled before
    // their text is set. As a result, EditWChange and EditHChange store numbers only in the custom
    // case, and a preset size never overwrites CustomWidth and CustomHeight.
    const bool custom = ComboBoxFrameSize->currentText() == Messages().MS_Custom;
    EditW->setEnabled(custom);
    EditH->setEnabled(custom);
    if (custom) {
        EditW->setText(QString::number(CustomWidth));
        EditH->setText(QString::number(CustomHeight));
    } else {
        const QSize size = ParseFrameSize(ComboBoxFrameSize->currentText());
        EditW->setText(QString::number(size.width()));
        EditH->setText(QString::number(size.height()));
    }
}

void TFrmMyEncode::EditWChange()
{
    // Skipped while the box is disabled, that is, while a preset size is shown.
    if (EditW->isEnabled())
        CustomWidth = EditW->text().toInt();
}

void TFrmMyEncode::EditHChange()
{
    if (EditH->isEnabled())
        CustomHeight = EditH->text().toInt();
}

void TFrmMyEncode::EditWExit()
{
    // Compares first so that an in-range value does not trigger textChanged again. A clamped value
    // flows back into CustomWidth through EditWChange when the box is enabled.
    const int value = ClampedBoxValue(EditW, MinWidth, MaxWidth);
    if (EditW->text() != QString::number(value))
        EditW->setText(QString::number(value));
}

void TFrmMyEncode::EditHExit()
{
    const int value = ClampedBoxValue(EditH, MinHeight, MaxHeight);
    if (EditH->text() != QString::number(value))
        EditH->setText(QString::number(value));
}

void TFrmMyEncode::PrepareOpening(const EncodingSettings& settings, int width, int height, int frameRate)
{
    sourceWidth_ = width;
    sourceHeight_ = height;
    // ApplyTo uses sourceFrameRate_ for an automatic frame rate and for sizing an automatic video
    // bitrate.
    sourceFrameRate_ = frameRate;

    // Seeded only while both are zero, so a custom size typed earlier survives later openings of
    // the shared dialog, even when the record holds another size.
    if (CustomWidth == 0 && CustomHeight == 0) {
        const QSize size = ParseFrameSize(settings.FrameSize);
        CustomWidth = size.width();
        CustomHeight = size.height();
    }

    // The lists follow the record's format: after a Cancel they may still be
    // those of a format picked then, and OK would pair it with a foreign codec.
    SelectText(ComboBoxFormat, settings.Format);
    ComboBoxFormatChange();
    SelectText(ComboBoxEncoder, ChoiceDisplay(settings.VideoCodec));
    SelectText(ComboBoxVideoBitRate, settings.VideoBitrate);
    SelectText(ComboBoxFrameRate, settings.FrameRate);
    SelectText(ComboBoxFrameSize, settings.FrameSize);
    // Sets the boxes' enabled state and numbers for the size just selected, since setCurrentIndex
    // emits no activated.
    ComboBoxFrameSizeChange();
    SelectText(ComboBoxAudioEncoder, ChoiceDisplay(settings.AudioCodec));
    SelectText(ComboBoxAudioBitRate, settings.AudioBitrate);
    SelectText(ComboBoxAudioSR, settings.SampleRate);
    bool ok = false;
    // Entries are indexed by channel count: "1" selects entry 1, while a non-number or a count
    // past the end of the list selects entry 0.
    const int channels = settings.Channels.toInt(&ok);
    // A channel value outside the list falls back to Auto rather than leaving
    // nothing selected.
    ComboBoxAudioChannel->setCurrentIndex(ok && channels >= 0 && channels < ComboBoxAudioChannel->count() ? channels : 0);
}

void TFrmMyEncode::ApplyTo(EncodingSettings& settings) const
{
    settings.Format = ComboBoxFormat->currentText();
    // The extension is derived from the chosen format rather than kept from the record.
    settings.Extension = ExtensionOf(settings.Format);
    settings.VideoCodec = ResolveVideoCodec(settings.Format, ComboBoxEncoder->currentText());
    // Index 0, or -1 on an empty list, is the automatic entry: a source at 25 frames per second
    // writes "25".
    settings.FrameRate = ComboBoxFrameRate->currentIndex() <= 0 ? QString::number(sourceFrameRate_)
                                                                : ComboBoxFrameRate->currentText();
    // Index 0 writes the remembered custom size: with CustomWidth 640 and CustomHeight 360, the
    // record gets "640x360".
    settings.FrameSize = ComboBoxFrameSize->currentIndex() <= 0 ? Size(CustomWidth, CustomHeight)
                                                                : ComboBoxFrameSize->currentText();
    if (ComboBoxVideoBitRate->currentIndex() <= 0) {
        // Sized for the output frame but the source's frame rate.
        const QSize size = ParseFrameSize(settings.FrameSize);
        settings.VideoBitrate = AutoVideoBitrate(size.width(), size.height(), sourceFrameRate_, settings.VideoCodec);
    } else {
        settings.VideoBitrate = ComboBoxVideoBitRate->currentText();
    }
    settings.AudioCodec = ResolveAudioCodec(settings.Format, ComboBoxAudioEncoder->currentText());
    settings.AudioBitrate = ComboBoxAudioBitRate->currentIndex() <= 0 ? AutoAudioBitrate(settings.Format)
                                                                      : ComboBoxAudioBitRate->currentText();
    settings.SampleRate = ComboBoxAudioSR->currentIndex() <= 0 ? AutoSampleRate(settings.Format)
                                                               : ComboBoxAudioSR->currentText();
    const int channels = ComboBoxAudioChannel->currentIndex();
    // Automatic (index 0) is stored as 2 channels, so a record saved with Auto reopens on entry 2,
    // not on Auto.
    settings.Channels = QString::number(channels <= 0 ? 2 : channels);
}

TFrmMyEncode* EncodingSettingsDialog()
{
    // Null before the first EditEncodingSettings call and after DestroyEncodingSettingsDialog.
    return sharedDialog.data();
}

void DestroyEncodingSettingsDialog()
{
    // Deleting through data() does nothing when the pointer is already null; after a deletion the
    // QPointer reads null.
    delete sharedDialog.data();
}

bool EditEncodingSettings(EncodingSettings& settings, int width, int height, int frameRate)
{
    // The dialog has no parent, so it lives until DestroyEncodingSettingsDialog. The initial
    // format selection happens only on creation, while PrepareOpening repeats the format setup on
    // every opening.
    if (!sharedDialog) {
        sharedDialog = new TFrmMyEncode;
        sharedDialog->SelectInitialFormat(settings.Format);
    }
    TFrmMyEncode* dialog = sharedDialog.data();
    dialog->PrepareOpening(settings, width, height, frameRate);
    // On Cancel or close the record stays as it was, but the dialog keeps the user's selections
    // and custom size for the next opening.
    if (dialog->exec() != QDialog::Accepted)
        return false;
    dialog->ApplyTo(settings);
    return true;
}

} // namespace core
