// The join options dialog: asked before every join for the output folder and
// name, it shows the output format and the encoding settings as three
// read-only lines, opens the encoding settings dialog, validates the folder
// and name (never an existing file) and hands the choices back. One instance
// serves every join of one join editor: TJoinOptionsQuery creates it on first
// use and destroys it (and with it the shared encoding settings dialog) when
// the editor closes, so choices carry over from one join to the next.
#pragma once

#include "core/EncodingSettings.h"

#include <QDialog>
#include <functional>
#include <memory>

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

// What the dialog returns to the join job: encoder names and values as
// texts, ready for the option string.
struct JoinOutput {
    QString Folder;        // ends in a separator
    QString Name;          // with the format's extension
    QString VideoEncoder;  // e.g. libx264
    QString VideoBitrate;  // kbit/s
    QString FrameRate;
    QString FrameSize;     // "WxH", empty when it equals the first entry's size
    QString AudioEncoder;
    QString AudioBitrate;  // kbit/s
    QString SampleRate;    // Hz
    QString Channels;      // "1" or "2"
};

// The checks of OK for an output folder and a name without extension:
// both trimmed, a separator added to the folder; returns the message to
// show (MS_PathNotExist, MS_NameNull, MS_FileExists with the path), or an
// empty text when folder + name + extension names no existing file. The
// folder comes back trimmed even when it fails.
QString CheckJoinTarget(QString& folder, QString& name, const QString& extension);

// The options step of the join job.
class IJoinOptionsQuery {
public:
    virtual ~IJoinOptionsQuery() = default;
    // Shows the options for a first entry of w x h at r frames/s with the
    // suggested folder and name (without extension). True when confirmed:
    // folder and name (now with extension) and out are set; false leaves
    // them as passed.
    virtual bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out) = 0;
};

class TFrmFastJoinQuery : public QDialog {
    Q_OBJECT
public:
    // Edits the settings in the encoding settings dialog for a source; true on OK.
    using EditSettingsFn = std::function<bool(core::EncodingSettings&, int, int, int)>;

    TFrmFastJoinQuery(platform::IMessageBoxes& boxes, platform::IShell& shell,
        platform::IFileDialogs& browser, QWidget* parent = nullptr);
    ~TFrmFastJoinQuery() override;

    // InitForSource, modal showing, and the results (see IJoinOptionsQuery).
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

// The editor's one options dialog, created on first use.
class TJoinOptionsQuery : public IJoinOptionsQuery {
public:
    TJoinOptionsQuery(platform::IMessageBoxes& boxes, platform::IShell& shell,
        platform::IFileDialogs& browser, QWidget* parent = nullptr);
    ~TJoinOptionsQuery() override;

    bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out) override;
    // The dialog, creating it when there is none yet.
    TFrmFastJoinQuery& Dialog();
    bool HasDialog() const { return dialog_ != nullptr; }
    // Destroys the dialog (the editor's close); the next use creates it anew.
    void DestroyDialog();

private:
    platform::IMessageBoxes& boxes_;
    platform::IShell& shell_;
    platform::IFileDialogs& browser_;
    QWidget* parent_;
    std::unique_ptr<TFrmFastJoinQuery> dialog_;
};

} // namespace join
