// What a job tells its progress panel: total progress, the "n of m" counter,
// the output file name, the speed, and the Pause/Cancel buttons that turn
// into "Open folder"/"Ok" once the job has finished. The editors show it as
// a widget (ui/PanelProcess.h), the command line as lines on stderr
// (cli/ConsoleProgressPanel.h). It keeps the panel's namespace although it
// lives here, below the widgets, so that jobs need no widget header.
#pragma once

#include <QString>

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

} // namespace ui
