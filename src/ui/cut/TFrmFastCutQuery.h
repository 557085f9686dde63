// The cut options dialog: output folder and the way of cutting (fast stream
// copy in the source's container, smart cut in the source's container, or
// re-encoding with the shared encoding settings). The way last confirmed is
// kept in Options.ini ("CUT", "CutMode"); a new source starts from smart cut
// when that was it, else from fast cut. One instance lives from its first use until the cut editor
// closes, so a second cut of the same source starts from the previous
// choices. CutOptionsDialogHost below creates it on first use and destroys
// it (and with it the shared encoding settings dialog) with the editor.
#pragma once

#include "core/EncodingSettings.h"
#include "cut/CutOutputSettings.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

namespace platform {
class IFileDialogs;
class IMessageBoxes;
class IShell;
}

namespace cut {

class TFrmFastCutQuery : public QDialog {
    Q_OBJECT
public:
    TFrmFastCutQuery(platform::IMessageBoxes& boxes, platform::IFileDialogs& dialogs, platform::IShell& shell,
        QWidget* parent = nullptr);
    // FormDestroy: the shared encoding settings dialog goes with this one.
    ~TFrmFastCutQuery() override;

    // Prepares for the source, shows the dialog modally and, when confirmed,
    // fills settings and returns true.
    bool ShowCutOptions(const QString& formatName, int frameWidth, int frameHeight, int frameRate,
        QString& outputFolder, CutOutputSettings& settings);
    // The steps of ShowCutOptions around the modal run.
    void PrepareForSource(const QString& formatName, int frameWidth, int frameHeight, int frameRate,
        const QString& outputFolder);
    CutOutputSettings CollectSettings() const;

    void InitForSource(const QString& formatName, const QString& folder, int frameRate, int height, int width);
    void RefreshSummaries();

    // Handlers.
    void BtnOkClick();
    void BtnOpenClick();
    void BtnSettingClick();
    void EditPathButtonClick();
    void RBtnFastCutClick();

    // Kept between uses.
    core::EncodingSettings Settings;
    QString LastSourceFormat;
    int LastSourceWidth = 0;
    int LastSourceHeight = 0;
    int LastSourceFrameRate = 0;

    QWidget* PanelButtom;
    QLabel* LabelFolder;
    QLineEdit* EditPath;
    QToolButton* EditPathButton;
    QPushButton* BtnOpen;
    QRadioButton* RBtnFastCut;
    QLabel* LabelFast;
    QRadioButton* RBtnSmartCut;
    QLabel* LabelSmart;
    QRadioButton* RBtnRecode;
    QLabel* LabelRecode;
    QLabel* LabelFormat;
    QLineEdit* EditFormat;
    QLabel* LabelVideo;
    QLineEdit* EditVideo;
    QLabel* LabelAudio;
    QLineEdit* EditAudio;
    QPushButton* BtnSetting;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

    // "Fast", "Smart" or "Recode": the value of "CutMode" for the checked choice.
    QString CutModeText() const;

private:
    void FormCreate();
    // Smart cut instead of fast cut is the choice a new source starts from.
    bool m_preferSmart = false;

    platform::IMessageBoxes& m_boxes;
    platform::IFileDialogs& m_dialogs;
    platform::IShell& m_shell;
};

// The editor's handle on its options dialog: creates it on first use and
// destroys it when the editor goes (or on Destroy()).
class CutOptionsDialogHost : public ICutOptionsDialog {
public:
    CutOptionsDialogHost(platform::IMessageBoxes& boxes, platform::IFileDialogs& dialogs, platform::IShell& shell,
        QWidget* parent = nullptr);
    ~CutOptionsDialogHost() override;

    bool ShowCutOptions(const QString& formatName, int frameWidth, int frameHeight, int frameRate,
        QString& outputFolder, CutOutputSettings& settings) override;
    // The instance, created if needed.
    TFrmFastCutQuery& Dialog();
    // The instance if one exists.
    TFrmFastCutQuery* Existing() const { return m_dialog; }
    void Destroy();

private:
    platform::IMessageBoxes& m_boxes;
    platform::IFileDialogs& m_dialogs;
    platform::IShell& m_shell;
    QWidget* m_parent;
    QPointer<TFrmFastCutQuery> m_dialog;
};

} // namespace cut
