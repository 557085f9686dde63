// The progress panel both editors show while a job runs: total progress, the
// "n of m" counter, the output file name, the speed, and the Pause/Cancel
// buttons that turn into "Open folder"/"Ok" once the job has finished.
//
// Jobs talk to it through IProgressPanel so that they also run headless (the
// command line implements the interface on stderr). The widget only shows
// what it is told; the texts come from the job.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

class IProgressPanel {
public:
    virtual ~IProgressPanel() = default;

    // Opens the panel for a new job: centred in its window, shown on top, bar
    // at 0 %, both buttons visible and enabled with tag 0 (working), the output
    // label back in its working place and empty, titles shown, speed empty.
    virtual void BeginWork(const QString& pauseCaption, const QString& cancelCaption) = 0;
    // One progress report: total percentage, counter text ("1 of 2"), output
    // file name without folder and the speed text ("87FPS").
    virtual void ShowProgress(int totalPercent, const QString& counter, const QString& outputName,
        const QString& speed) = 0;
    virtual void SetPauseCaption(const QString& caption) = 0;
    // Finished form: bar at 100 %, titles and speed hidden, the completion text
    // in the output label's finished place, both buttons enabled with tag 1.
    virtual void ShowCompletion(const QString& text, const QString& openCaption, const QString& okCaption) = 0;
    virtual void HidePanel() = 0;
    virtual bool PanelVisible() const = 0;
    // 0 while working or paused, 1 once finished.
    virtual int PauseTag() const = 0;
    virtual int CancelTag() const = 0;
};

class PanelProcess : public QFrame, public IProgressPanel {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 400;
    static constexpr int PanelHeight = 120;

    explicit PanelProcess(QWidget* parent = nullptr);

    void BeginWork(const QString& pauseCaption, const QString& cancelCaption) override;
    void ShowProgress(int totalPercent, const QString& counter, const QString& outputName,
        const QString& speed) override;
    void SetPauseCaption(const QString& caption) override;
    void ShowCompletion(const QString& text, const QString& openCaption, const QString& okCaption) override;
    void HidePanel() override;
    bool PanelVisible() const override;
    int PauseTag() const override;
    int CancelTag() const override;

    QProgressBar* ProgressBarTotal() const { return m_progressBarTotal; }
    QLabel* LabelNum() const { return m_labelNum; }
    QLabel* LabelOutPutTitle() const { return m_labelOutPutTitle; }
    QLabel* LabelOutPut() const { return m_labelOutPut; }
    QLabel* LabelSpeedTitle() const { return m_labelSpeedTitle; }
    QLabel* LabelSpeed() const { return m_labelSpeed; }
    QPushButton* BtnTaskPause() const { return m_btnTaskPause; }
    QPushButton* BtnTaskCancel() const { return m_btnTaskCancel; }

signals:
    // The buttons' clicks, for the hosting job's BtnTaskPauseClick / BtnTaskCancelClick.
    void TaskPauseClicked();
    void TaskCancelClicked();

private:
    QProgressBar* m_progressBarTotal;
    QLabel* m_labelNum;
    QLabel* m_labelOutPutTitle;
    QLabel* m_labelOutPut;
    QLabel* m_labelSpeedTitle;
    QLabel* m_labelSpeed;
    QPushButton* m_btnTaskPause;
    QPushButton* m_btnTaskCancel;
};

} // namespace ui
