// The progress panel of the command-line commands: progress as lines on
// stderr ("1 of 2  37%  clip_001.mp4  87FPS"), at most one per percent and
// file, and the completion text. Nobody clicks, so the tags only say whether
// the job has finished.
#pragma once

#include "core/IProgressPanel.h"

#include <QTextStream>

namespace cli {

class ConsoleProgressPanel : public ui::IProgressPanel {
public:
    explicit ConsoleProgressPanel(QTextStream& err) : err_(err) {}

    void BeginWork(const QString&, const QString&) override
    {
        visible_ = true;
        tag_ = 0;
        lastPercent_ = -1;
        lastCounter_.clear();
    }
    void ShowProgress(int totalPercent, const QString& counter, const QString& outputName,
        const QString& speed) override
    {
        if (totalPercent == lastPercent_ && counter == lastCounter_)
            return;
        lastPercent_ = totalPercent;
        lastCounter_ = counter;
        if (!counter.isEmpty())
            err_ << counter << "  ";
        err_ << totalPercent << "%  " << outputName << "  " << speed << Qt::endl;
    }
    void SetPauseCaption(const QString&) override {}
    void ShowCompletion(const QString& text, const QString&, const QString&) override
    {
        err_ << text << Qt::endl;
        tag_ = 1;
    }
    void HidePanel() override { visible_ = false; }
    bool PanelVisible() const override { return visible_; }
    int PauseTag() const override { return tag_; }
    int CancelTag() const override { return tag_; }

private:
    QTextStream& err_;
    bool visible_ = false;
    int tag_ = 0;
    int lastPercent_ = -1;
    QString lastCounter_;
};

} // namespace cli
