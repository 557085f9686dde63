// The join editor: the join list with its command buttons and summary on the
// left, a preview player for one entry on the right, and the progress panel
// of the join job over the middle while a join runs. The launcher (or
// "snipwell --join") creates one, runs it modally and destroys it when it
// closes, so every opening starts with an empty list.
//
//   join::TFrmFastJoin editor(boxes, dialogs, shell);
//   editor.show();
//   editor.OpenVideoFiles(files);   // as the Open button would add them
//   editor.ShowModal();
//
// The list model (TMyJoinItems), the job (TJoinJob) and the player come in
// through Services so tests can pass stand-ins; left null, the window uses
// the media engine's encoder, probe decoder, joiner and player and the join
// options dialog. Everything runs on the user-interface thread.
#pragma once

#include "join/JoinJob.h"
#include "join/JoinList.h"
#include "media/TFFPlayer.h"
#include "ui/SkinnedWindow.h"

#include <QPointer>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QScrollArea;

namespace media {
class TFFEncoder;
}
namespace platform {
class IFileDialogs;
class IShell;
class ISystemInfo;
}
namespace job {
class IJobEncoder;
}
namespace ui {
class BmpButton;
class PanelProcess;
class TrackBar;
}

namespace join {

class IPreviewPlayer;
class TFFJoiner;
class TJoinOptionsQuery;

class TFrmFastJoin : public ui::SkinnedWindow, private IJoinListView, private IJoinHost {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{889, 521};
    static constexpr int PlayerWidth = 488;
    static constexpr int PlayerHeight = 289;
    static constexpr int ListWidth = 340;
    // The open dialog's filter.
    static QString VideoFilter();
    // LabelTitle in the language "Chinese".
    static QString ChineseTitle();

    struct Services {
        platform::IMessageBoxes& Boxes;
        platform::IFileDialogs& Dialogs;
        platform::IShell& Shell;
        // Each may stay null: the window then makes the real one.
        IPreviewPlayer* Player = nullptr;
        IVideoProbe* Probe = nullptr;
        IJoinOptionsQuery* Query = nullptr;
        job::IJobEncoder* Encoder = nullptr;
        IJoinerControl* Joiner = nullptr;
        const platform::ISystemInfo* System = nullptr;
    };

    TFrmFastJoin(platform::IMessageBoxes& boxes, platform::IFileDialogs& dialogs, platform::IShell& shell,
        QWidget* parent = nullptr);
    explicit TFrmFastJoin(const Services& services, QWidget* parent = nullptr);
    ~TFrmFastJoin() override;

    // Window fields.
    std::int64_t PreviewLength = 0;
    bool ByteMode = false;
    bool JoinFormatRegistered = false;
    bool Busy() const { return job_->Busy; }
    // The preview's ended mark: -1 once playback reached the end, else 0.
    int PlayerTag() const { return playerTag_; }
    // The folder OpenDialogVideo starts in.
    QString OpenPath() const { return openPath_; }

    TMyJoinItems& Items() { return *items_; }
    TJoinJob& Job() { return *job_; }
    // The join options dialog's holder, when the window made it.
    TJoinOptionsQuery* OptionsQuery() const { return ownQuery_.get(); }

    // Operations and handlers.
    void BtnOpenClick();
    // Steps after the dialog: loads the libraries, registers the join format
    // and adds the files one by one (the list grows visibly). Returns the
    // files that could not be added. Also used by drops and the command line.
    QStringList OpenVideoFiles(const QStringList& files);
    void BtnJoinClick();
    void BtnDelItemClick();
    void BtnMoveUpClick();
    void BtnMovedownClick();
    void PM_PlayClick();
    void PlayItem(int index);
    void BtnPlayClick();
    void BtnStopClick();
    void BtnSoundClick(int tag);
    void TrackBarAChange(int position);
    void TrackBarPosMouseDown(Qt::MouseButton button);
    void TrackBarPosMouseUp(Qt::MouseButton button, int x);
    void BtnHelpClick();
    void FFPlayerFileOpen(std::int64_t duration);
    void FFPlayerOpenFailed();
    void FFPlayerPosition2(std::int64_t pts, std::int64_t bytes);
    void FFPlayerState(media::TPlayState state);

    void PausePreview() override;
    void ResetPreview(bool withHint);
    void EnablePlayerControls(bool enabled);
    void LockWindow(bool busy) override;
    void ShowPosition(std::int64_t position);
    void SeekToTrackBar();
    int TrackBarPosFromX(int x) const;
    void RenumberItems();
    void LoadJoinOptions();
    void SaveJoinOptions();
    // The entry a control of the list stands for (its tag, its parent's, its
    // parent's parent's), or -1.
    int IndexOfControl(const QObject* control) const;
    // The entry the popup's Play entry plays.
    int PopupIndex() const { return popupIndex_; }

    // Controls.
    ui::BmpButton* BtnOpen;
    ui::BmpButton* BtnJoin;
    ui::BmpButton* BtnDelItem;
    ui::BmpButton* BtnMoveUp;
    ui::BmpButton* BtnMovedown;
    ui::BmpButton* BtnHelp;
    ui::BmpButton* BtnPlay;
    ui::BmpButton* BtnPause;
    ui::BmpButton* BtnStop;
    ui::BmpButton* BtnSound;
    ui::BmpButton* BtnSoundx;
    QFrame* PanelLeftTop;
    QScrollArea* ScrollBoxList;
    QWidget* PanelList;
    QFrame* PanelLeftBottom;
    QLabel* LabelItems;
    QFrame* PanelRightTop;
    QFrame* PanelPlayer;
    QFrame* PanelSM;
    QLabel* ImageSM;
    QLabel* LabelStep1;
    QLabel* LabelStep2;
    QFrame* PanelBtn;
    QLabel* LabelVideoLenInfo;
    ui::TrackBar* TrackBarA;
    ui::TrackBar* TrackBarPos;
    QFrame* PanelCutInfo;
    QLabel* LabelFileName;
    ui::PanelProcess* PanelProcess;
    QMenu* PopupMenuItems;
    QAction* PM_Play;
    QAction* PM_Moveup;
    QAction* PM_Movedown;
    QAction* PM_Remove;

    // The display controls of one entry, in list order.
    struct Row {
        QFrame* Panel = nullptr;
        QLabel* Thumbnail = nullptr;
        QLabel* NumberLabel = nullptr;
        QLabel* FileLabel = nullptr;
        QLabel* InfoLabel = nullptr;
    };
    const QVector<Row>& Rows() const { return rows_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void buildControls();
    void attachPlayerEvents();
    bool loadLibraries(bool forPlayer);
    void showPlayButton(bool paused);
    void setRowPlace(Row& row, int index);

    // IJoinListView
    void ItemAdded(int index) override;
    void ItemRemoved(int index) override;
    void ItemsCleared() override;
    void ItemsMoved(const QVector<int>& newOrder) override;
    void SelectionChanged(int index, bool selected) override;
    void PlayingItemRemoved() override;
    void ListHeightChanged(int height) override;
    void ListInfoChanged(const QString& text) override;
    int ScrollPosition() const override;
    int VisibleHeight() const override;
    void SetScrollPosition(int position) override;
    void PopupRequested(int index) override;
    // IJoinHost
    void DetachPreviewEvents() override;

    platform::IMessageBoxes& boxes_;
    platform::IFileDialogs& dialogs_;
    platform::IShell& shell_;

    // Made here when Services left them out; declared before their users.
    std::unique_ptr<media::TFFEncoder> FFEncoderDo;
    std::unique_ptr<TFFJoiner> FFJoinerDo;
    std::unique_ptr<IPreviewPlayer> ownPlayer_;
    std::unique_ptr<IVideoProbe> ownProbe_;
    std::unique_ptr<TJoinOptionsQuery> ownQuery_;
    std::unique_ptr<job::IJobEncoder> ownEncoder_;
    std::unique_ptr<IJoinerControl> ownJoiner_;
    std::unique_ptr<platform::ISystemInfo> ownSystem_;

    IPreviewPlayer* player_;
    std::unique_ptr<TMyJoinItems> items_;
    std::unique_ptr<TJoinJob> job_;

    QVector<Row> rows_;
    QString openPath_;
    int playerTag_ = 0;
    int popupIndex_ = -1;
    bool previewOpen_ = false;
    bool closed_ = false;
    // Files waiting to be added, and whether the adding loop runs.
    QStringList pending_;
    bool adding_ = false;
    bool closeAfterAdding_ = false;
};

} // namespace join
