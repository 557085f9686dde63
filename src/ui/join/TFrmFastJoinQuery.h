// The join options dialog: asked before every join for the output folder and
// name, it shows the output format and the encoding settings as three
// read-only lines, opens the encoding settings dialog, validates the folder
// and name (never an existing file) and hands the choices back. One instance
// serves every join of one join editor: TJoinOptionsQuery creates it on first
// use and destroys it (and with it the shared encoding settings dialog) when
// the editor closes, so choices carry over from one join to the next.
#pragma once

#include "core/EncodingSettings.h"
#include "join/IJoinOptionsQuery.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace platform {
class IMessageBoxes;
class IShell;
class IFileDialogs;
}

namespace join {

class TFrmFastJoinQuery : public QDialog {
    Q_OBJECT
public:
    // Edits the settings in the encoding settings dialog for a source; true on OK.
    using EditSettingsFn = std::function<bool(core::EncodingSettings&, int, int, int)>;

    TFrmFastJoinQuery(platform::IMessageBoxes& boxes, platform::IShell& shell,
        platform::IFileDialogs& browser, QWidget* parent = nullptr);
    ~TFrmFastJoinQuery() override;

    // InitForSource, modal showing, and the results (see join/IJoinOptionsQuery.h).
    bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out);
    void InitForSource(int w, int h, int r, const QString& folder, const QString& name);
    void RefreshSummaries();
    // The confirmed choices, read as ShowJoinOptions returns them.
    JoinOutput Output(int sourceWidth, int sourceHeight) const;

    void BtnOkClick();
    void BtnSettingClick();
    void BtnOpenClick();
    void EditPathButtonClick();
    // The folder picked from start, or start (empty when it is no folder) on cancel.
    QString BrowseForFolder(const QString& start);

    void SetEditSettings(EditSettingsFn fn) { editSettings_ = std::move(fn); }

    core::EncodingSettings Settings;
    int LastSourceWidth = 0;
    int LastSourceHeight = 0;
    int LastSourceFrameRate = 0;

    QLabel* LabelName;
    QLineEdit* EditName;
    QLabel* LabelFolder;
    QLineEdit* EditPath;
    QPushButton* BtnOpen;
    QFrame* RzSeparator4;
    QLabel* LabelFormat;
    QLineEdit* EditFormat;
    QLabel* LabelVideoInfo;
    QLineEdit* EditVideo;
    QLabel* LabelAudioInfo;
    QLineEdit* EditAudio;
    QPushButton* BtnSetting;
    QFrame* RzSeparator3;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;

private:
    void FormCreate();

    platform::IMessageBoxes& boxes_;
    platform::IShell& shell_;
    platform::IFileDialogs& browser_;
    EditSettingsFn editSettings_;
};

} // namespace join
