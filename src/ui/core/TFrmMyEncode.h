// The encoding settings dialog ("Encoding settings"): output format, video
// codec, bitrate, frame rate and frame size, audio codec, bitrate, sample rate
// and channels of an EncodingSettings record.
//
// One instance serves both options dialogs. EditEncodingSettings creates it
// on first use; it keeps its lists, selections and custom frame size from one
// opening to the next until DestroyEncodingSettingsDialog, which each options
// dialog calls when it is destroyed (its editor window closes).
//
// The codec, frame rate and audio bitrate lists are rebuilt whenever the
// format changes: when the user picks one, and at each opening from the
// record's format.
#pragma once

#include "core/EncodingSettings.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace core {

class TFrmMyEncode : public QDialog {
    Q_OBJECT
public:
    // Builds the window, applies the current language and fills the fixed
    // lists; the format lists follow with SelectInitialFormat.
    explicit TFrmMyEncode(QWidget* parent = nullptr);

    // Creation, last step: selects the format and builds its lists.
    void SelectInitialFormat(const QString& format);
    // Sets the boxes from the record and remembers the source for OK.
    void PrepareOpening(const EncodingSettings& settings, int width, int height, int frameRate);
    // Rewrites the record from the boxes (the dialog was closed with OK).
    void ApplyTo(EncodingSettings& settings) const;

    // Frame size used while the frame size box is on Custom.
    int CustomWidth = 0;
    int CustomHeight = 0;

    static constexpr int MinWidth = 320;
    static constexpr int MaxWidth = 1028;
    static constexpr int MinHeight = 240;
    static constexpr int MaxHeight = 720;

    QLabel* LabelVideo;
    QLabel* LabelAudio;
    QLabel* LabelFormat;
    QComboBox* ComboBoxFormat;
    QLabel* LabelEncoder;
    QComboBox* ComboBoxEncoder;
    QLabel* LabelVBitR;
    QComboBox* ComboBoxVideoBitRate;
    QLabel* LabelKbps1;
    QLabel* LabelFramRate;
    QComboBox* ComboBoxFrameRate;
    QLabel* LabelFrameSize;
    QComboBox* ComboBoxFrameSize;
    QLineEdit* EditW;
    QLabel* Labelx;
    QLineEdit* EditH;
    QLabel* LabelAEncoder;
    QComboBox* ComboBoxAudioEncoder;
    QLabel* LabelABitR;
    QComboBox* ComboBoxAudioBitRate;
    QLabel* Label1;
    QLabel* LabelAudioSR;
    QComboBox* ComboBoxAudioSR;
    QLabel* LabelHz;
    QLabel* LabelAudioChannel;
    QComboBox* ComboBoxAudioChannel;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

private:
    void ComboBoxFormatChange();
    void ComboBoxFrameSizeChange();
    void EditWChange();
    void EditHChange();
    void EditWExit();
    void EditHExit();

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    int sourceFrameRate_ = 0;
};

// The live dialog, or nullptr when none exists.
TFrmMyEncode* EncodingSettingsDialog();
// Destroys the shared dialog (if any); the next EditEncodingSettings creates
// a fresh one.
void DestroyEncodingSettingsDialog();

} // namespace core
