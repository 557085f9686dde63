// The cut editor: one source video is opened and previewed, clips are tagged
// on a time line (two draggable markers over the position bar) and kept in
// a list of up to 10 rows, and Cut writes each clip to its own file through
// the cut job and its progress panel.
//
// The model (CutSegmentList) and the job (CutJob) hold the logic; this
// window lays out the controls, wires the preview player's events to them,
// and turns mouse, keys and drops into their actions. Collaborators come in
// through Services, so tests drive the window with the platform doubles and
// a silent player. The launcher runs it modally (ShowModal) and destroys it.
//
// Byte mode (a source without a duration): the time line counts bytes. The
// Set buttons, the previous-keyframe step and ExactSeek then use the byte
// position of the last position report, so tags, bar and seeks stay in the
// one unit the time line counts.
#pragma once

#include "cut/CutJob.h"
#include "cut/CutSegmentList.h"
#include "cut/Preview.h"
#include "media/TFFPlayer.h"
#include "ui/SkinnedWindow.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QVector>

#include <memory>

class QFrame;
class QLabel;
class QScrollArea;
class QTimer;

namespace job {
class IJobEncoder;
}
namespace media {
class TFFEncoder;
}
namespace platform {
class IFileDialogs;
class IMessageBoxes;
class IShell;
class ISystemInfo;
}
namespace ui {
class BmpButton;
class PanelProcess;
class TrackBar;
}

namespace cut {

class CutOptionsDialogHost;
class ICutOptionsDialog;

class TFrmFastCut : public ui::SkinnedWindow, private IPreview {
    Q_OBJECT
public:
    struct Services {
        platform::IMessageBoxes& boxes;
        platform::IFileDialogs& dialogs;
        platform::IShell& shell;
        // Null: the media engine's encoder, the real options dialog, the
        // machine's processor count.
        job::IJobEncoder* encoder = nullptr;
        ICutOptionsDialog* options = nullptr;
        const platform::ISystemInfo* system = nullptr;
        // True: the preview plays without a sound device (tests).
        bool silentPlayer = false;
    };

    static constexpr int ClientWidth = 889;
    static constexpr int ClientHeight = 521;
    static constexpr int RowHeight = 108;
    static constexpr int ThumbSize = 84;

    explicit TFrmFastCut(const Services& services, QWidget* parent = nullptr);
    ~TFrmFastCut() override;

    // Opens a file as BtnOpen does after its dialog (command line, drops).
    void OpenFile(const QString& fileName);

    // Operations.
    void ResetEditor();
    void OpenSource();
    void PausePreview() override;
    void ShowPlayButton(bool play);
    void LocateTo(std::int64_t value) override;
    void ExactSeek(std::int64_t value);
    void ScheduleThumbnail(int delayMs);
    void CaptureThumbnail();

    // Player events.
    void FFPlayerFileOpen(std::int64_t ADuration, int AFrameWidth, int AFrameHeight, int AScreenWidth,
        int AScreenHeight);
    void FFPlayerOpenFailed();
    void FFPlayerPosition2(std::int64_t APTS, std::int64_t ABytes);
    void FFPlayerState(media::TPlayState APlayState);

    // Button handlers.
    void BtnPlayClick();
    void BtnStopClick();
    void BtnNextFrameClick();
    void BtnNextKeyClick();
    void BtnPreKeyClick();
    void BtnSoundClick(int tag);
    void TrackBarAChange(int position);
    void TrackBarPosChange(int position);
    void TrackBarPosMouseDown(Qt::MouseButton button, QPoint pos);
    void TrackBarPosMouseUp(Qt::MouseButton button, QPoint pos);
    void BtnHelpClick();

    // Marker drag; which: 0 start, 1 end; pos in the marker image's coordinates.
    void ImageMarkerMouseDown(int which, Qt::MouseButton button, QPoint pos);
    void ImageMarkerMouseMove(int which, QPoint pos);
    void ImageMarkerMouseUp(int which, Qt::MouseButton button, QPoint pos);

    // A press on any control of a clip row.
    void ItemMouseDown(QObject* control, Qt::MouseButton button);

    CutSegmentList& List() { return *m_list; }
    CutJob& Job() { return *m_job; }
    media::TFFPlayer& FFPlayer() { return *m_player; }
    QTimer* TimerDisPic() const { return m_timerDisPic; }
    bool ReachedEnd() const { return m_reachedEnd; }
    bool Dragging(int which) const { return m_drag[which].dragging; }
    // The thumbnail of a clip row as shown.
    QImage RowThumbnail(int index) const;
    QWidget* RowPanel(int index) const;
    // The hint of a clip row: where a fast cut of it really starts; empty
    // until its keyframe has been looked up.
    QString RowHint(int index) const;
    // The open dialog's starting folder (Options.ini "OpenPath").
    QString OpenPath() const { return m_openPath; }

    // Controls, by their component names.
    QFrame* PanelLeft;
    QFrame* PanelLeftTop;
    ui::BmpButton* BtnOpen;
    ui::BmpButton* BtnCut;
    ui::BmpButton* BtnAddItem;
    ui::BmpButton* BtnDelItem;
    QScrollArea* ScrollBoxList;
    QWidget* PanelList;
    QFrame* PanelLeftBottom;
    QLabel* LabelItems;
    QFrame* PanelRight;
    QFrame* PanelRightTop;
    ui::BmpButton* BtnHelp;
    QFrame* PanelPlayer;
    QFrame* PanelSM;
    QLabel* ImageSM;
    QLabel* LabelStep1;
    QLabel* LabelStep2;
    QLabel* LabelStep3;
    QFrame* PanelTrackBar;
    QLabel* ImageStart;
    QLabel* ImageEnd;
    ui::TrackBar* TrackBarPos;
    QFrame* PanelBtn;
    QLabel* LabelVideoLenInfo;
    ui::BmpButton* BtnPreKey;
    ui::BmpButton* BtnPlay;
    ui::BmpButton* BtnPause;
    ui::BmpButton* BtnStop;
    ui::BmpButton* BtnNextFrame;
    ui::BmpButton* BtnNextKey;
    ui::BmpButton* BtnSound;
    ui::BmpButton* BtnSoundx;
    ui::TrackBar* TrackBarA;
    QFrame* PanelCutInfo;
    QLabel* LabelTime;
    QLabel* LabelFromTo;
    ui::BmpButton* BtnSetBegin;
    ui::BmpButton* BtnGoToBegin;
    ui::BmpButton* BtnGoToEnd;
    ui::BmpButton* BtnSetEnd;
    ui::PanelProcess* PanelProcess;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Row {
        QFrame* panel = nullptr;
        QLabel* thumb = nullptr;
        QFrame* holder = nullptr;
        QFrame* bar = nullptr;
        QLabel* fromTo = nullptr;
        QLabel* length = nullptr;
        QImage picture;
    };
    struct DragState {
        bool dragging = false;
        QPoint last;
    };

    void FormCreate();
    void BuildControls();
    void BuildKeys();
    void WireModel();
    void WirePlayer();
    void LayoutCutInfo();
    void ApplyEnabled();

    // IPreview
    std::int64_t CurrentValue() const override;
    void CloseSource() override;

    // Rows.
    void AddRow(int index);
    void RemoveRow(int index);
    void ClearRows();
    void RefreshRow(int index);
    void ColourRow(int index, bool selected);
    void ScrollToRow(int index);
    void RenumberRows();
    void ResizeList();

    void MarkerMove(int which, QPoint panelPoint);
    // Fast cut hints: the keyframe at or before each clip's start, looked up
    // one start at a time off the user-interface thread, kept per start.
    void RequestFastCutHint(int index);
    void NextHintLookup();
    void ApplyHints();
    void ResetHints();
    // Every seek of the preview goes through here. With coalesce, a seek
    // asked while another has not shown its frame yet waits for that frame
    // and is then issued, only the newest one: a drag that seeks on every
    // mouse move would otherwise restart decoding before any frame is shown.
    void PlayerSeek(int flags, std::int64_t value, bool coalesce = false);
    // The frame of the seek in flight was shown (or it took too long).
    void SeekSettled();
    QLabel* Marker(int which) const { return which == 0 ? ImageStart : ImageEnd; }
    QString FormatPosition(std::int64_t value) const;

    const Services m_services;
    std::unique_ptr<media::TFFEncoder> m_encoder;
    std::unique_ptr<job::IJobEncoder> m_encoderAdapter;
    std::unique_ptr<CutOptionsDialogHost> m_optionsHost;
    std::unique_ptr<platform::ISystemInfo> m_system;
    media::TFFPlayer* m_player = nullptr;
    CutSegmentList* m_list = nullptr;
    CutJob* m_job = nullptr;
    QTimer* m_timerDisPic = nullptr;
    QTimer* m_seekGuard = nullptr;
    struct HintProbe;
    std::shared_ptr<HintProbe> m_hintProbe;
    QHash<std::int64_t, std::int64_t> m_keyOf;
    QList<std::int64_t> m_hintQueue;
    QFuture<std::int64_t> m_hintFuture;
    bool m_hintBusy = false;
    std::int64_t m_hintRunning = -1;
    int m_hintSession = 0;
    bool m_seekInFlight = false;
    bool m_hasDeferredSeek = false;
    int m_deferredFlags = 0;
    std::int64_t m_deferredValue = 0;
    int m_thumbIndex = -1;

    QVector<Row> m_rows;
    DragState m_drag[2];
    bool m_savedMute = false;
    bool m_reachedEnd = false;
    bool m_playerGroupEnabled = false;
    bool m_editingEnabled = true;
    // Byte offset of the frame last reported (byte mode), -1 before one.
    std::int64_t m_lastBytes = -1;
    QString m_openPath;
    bool m_closed = false;
};

} // namespace cut
