// The progress panel both editors show while a job runs: total progress, the
// "n of m" counter, the output file name, the speed, and the Pause/Cancel
// buttons that turn into "Open folder"/"Ok" once the job has finished.
//
// Jobs talk to it through IProgressPanel (core/IProgressPanel.h) so that they
// also run headless. The widget only shows what it is told; the texts come
// from the job.
#pragma once

#include "core/IProgressPanel.h"

#include <QFrame>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui {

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
