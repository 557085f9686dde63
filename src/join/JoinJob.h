// The join job: turns the join list and the choices of the join options
// dialog into one encoder task whose input is the joiner ("-f ffjoin" with
// the joiner's identity as file name), runs it and drives the progress panel
// from start to the finished state. The join editor hosts it (its Join
// button calls StartJoin, the panel's buttons BtnTaskPauseClick and
// BtnTaskCancelClick, its close FormCloseQuery); snipwell-cli runs the same
// job headless. All of it runs on the user-interface thread; the encoder
// reads the joiner on its worker thread.
#pragma once

#include "job/JobController.h"
#include "join/IJoinOptionsQuery.h"

#include <QString>

namespace platform {
class ISystemInfo;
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
// then the addition ("D:/v/trip.mp4" and "_join" give "trip_join"). A long
// name is shortened so that the addition and any output extension still fit
// in one file name.
QString SuggestedJoinName(const QString& firstFile, const QString& addition);

class TJoinJob : public job::JobController {
    Q_OBJECT
public:
    TJoinJob(TMyJoinItems& items, job::IJobEncoder& encoder, IJoinerControl& joiner,
        IJoinOptionsQuery& query, ui::IProgressPanel& panel, IJoinHost& host,
        platform::IMessageBoxes& boxes, platform::IShell& shell, const platform::ISystemInfo& system,
        QObject* parent = nullptr);
    ~TJoinJob() override;

    // Job state of the editor (OutputFolder, FailedTasks and Busy are the controller's).
    QString FileNameAddition = QStringLiteral("_join");
    QString OutputName;

    void StartJoin();
    int ProcessorCount() const;

    // The choices and option text of the last confirmed join.
    const JoinOutput& Output() const { return output_; }
    const QString& OutputOptions() const { return outputOptions_; }
    // Percentage of the last progress report.
    int Percent() const { return TotalPercent(); }

protected:
    QString OutputToShow() const override;
    void PausePreview() override { host_.PausePreview(); }
    void LockEditing(bool busy) override { host_.LockWindow(busy); }
    void DetachPreviewEvents() override { host_.DetachPreviewEvents(); }

private:
    TMyJoinItems& items_;
    IJoinerControl& joiner_;
    IJoinOptionsQuery& query_;
    IJoinHost& host_;
    const platform::ISystemInfo& system_;
    JoinOutput output_;
    QString outputOptions_;
};

} // namespace join
