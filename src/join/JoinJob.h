// The join job: turns the join list and the choices of the join options
// dialog into one encoder task whose input is the joiner ("-f ffjoin" with
// the joiner's identity as file name), runs it and drives the progress panel
// from start to the finished state. The join editor hosts it (its Join
// button calls StartJoin, the panel's buttons BtnTaskPauseClick and
// BtnTaskCancelClick, its close FormCloseQuery); snipwell-cli runs the same
// job headless. All of it runs on the user-interface thread; the encoder
// reads the joiner on its worker thread.
#pragma once

#include "join/TFrmFastJoinQuery.h"

#include <QObject>
#include <QString>

class QWidget;

namespace media {
class TFFEncoder;
struct TProgressInfo;
struct TTerminateInfo;
}
namespace platform {
class IMessageBoxes;
class IShell;
class ISystemInfo;
}
namespace ui {
class IProgressPanel;
}

namespace join {

class TMyJoinItems;

// What the job asks of the joiner (JoinerControl.h binds it to TFFJoiner).
class IJoinerControl {
public:
    virtual ~IJoinerControl() = default;
    virtual void Reset() = 0;
    // The input's index, below 0 when the joiner cannot open the file.
    virtual int AddFile(const QString& fileName) = 0;
    // DesireVideoWidth, DesireVideoHeight and PadColor; false with error set
    // when the joiner refuses them.
    virtual bool SetOutputFrame(int width, int height, const QString& padColor, QString& error) = 0;
    // The decimal text that designates the joiner as the encoder's input.
    virtual QString Identity() const = 0;
};

// What the job asks of the editor window that hosts it.
class IJoinHost {
public:
    virtual ~IJoinHost() = default;
    virtual void PausePreview() {}
    // Disables the list and preview controls while busy.
    virtual void LockWindow(bool /*busy*/) {}
    // Detaches the preview player's position and state handlers (closing).
    virtual void DetachPreviewEvents() {}
};

// The output option text of the join task, each item preceded by one space.
// W and H are the frame size used when the output's frame size is empty.
QString JoinOutputOptions(const JoinOutput& out, int W, int H, int processorCount);
// The suggested output name: the file's name without folder and extension,
// then the addition ("D:/v/trip.mp4" and "_join" give "trip_join").
QString SuggestedJoinName(const QString& firstFile, const QString& addition);

class TJoinJob : public QObject {
    Q_OBJECT
public:
    TJoinJob(TMyJoinItems& items, media::TFFEncoder& encoder, IJoinerControl& joiner,
        IJoinOptionsQuery& query, ui::IProgressPanel& panel, IJoinHost& host,
        platform::IMessageBoxes& boxes, platform::IShell& shell, const platform::ISystemInfo& system,
        QObject* parent = nullptr);
    ~TJoinJob() override;

    // Window the message boxes belong to.
    void SetBoxParent(QWidget* parent) { boxParent_ = parent; }

    // Job state of the editor.
    QString OutputFolder;
    QString FileNameAddition = QStringLiteral("_join");
    QString OutputName;
    int FailedTasks = 0;
    bool Busy = false;

    void StartJoin();
    void BeginWork();
    void FFEncoderDoProgress(const media::TProgressInfo& info);
    void FFEncoderDoTerminate(const media::TTerminateInfo& info);
    void ShowCompletion(int failed);
    void BtnTaskPauseClick();
    void BtnTaskCancelClick();
    void EndWork();
    // False while the progress panel is open; otherwise detaches the
    // encoder's events, stops it (waiting) and lets the window close.
    bool FormCloseQuery();
    int ProcessorCount() const;

    // The choices and option text of the last confirmed join.
    const JoinOutput& Output() const { return output_; }
    const QString& OutputOptions() const { return outputOptions_; }
    // Percentage of the last progress report.
    int Percent() const { return percent_; }

signals:
    // The final report has been shown; failed = FailedTasks at that moment.
    void JobFinished(int failed);

private:
    void ClearEncoderTasks();

    TMyJoinItems& items_;
    media::TFFEncoder& encoder_;
    IJoinerControl& joiner_;
    IJoinOptionsQuery& query_;
    ui::IProgressPanel& panel_;
    IJoinHost& host_;
    platform::IMessageBoxes& boxes_;
    platform::IShell& shell_;
    const platform::ISystemInfo& system_;
    QWidget* boxParent_ = nullptr;
    JoinOutput output_;
    QString outputOptions_;
    int percent_ = 0;
    bool attached_ = false;
};

} // namespace join
