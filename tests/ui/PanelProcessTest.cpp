/*
 * Takes PanelProcess through its working and finished forms inside a 600 × 400 window.
 * Construction sets its name, its size and its named children, and leaves it hidden. BeginWork
 * shows the panel and resets it, ShowProgress fills the bar and labels, the two buttons emit their
 * signals, and ShowCompletion switches to the finished layout until HidePanel.
 */
#include "ui/PanelProcess.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(PanelProcess, WorkingAndFinishedForms)
{
    QWidget window;
    window.resize(600, 400);
    auto* panel = new ui::PanelProcess(&window);
    EXPECT_EQ(panel->objectName(), "PanelProcess");
    EXPECT_EQ(panel->size(), QSize(400, 120));
    EXPECT_FALSE(panel->PanelVisible());
    for (const char* name : { "ProgressBarTotal", "LabelNum", "LabelOutPutTitle", "LabelOutPut", "LabelSpeedTitle",
             "LabelSpeed", "BtnTaskPause", "BtnTaskCancel" })
        EXPECT_NE(panel->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(panel->LabelNum()->text(), "1/1");
    EXPECT_EQ(panel->LabelOutPutTitle()->text(), "Output:");
    EXPECT_EQ(panel->LabelSpeedTitle()->text(), "Speed:");

    // ShowCompletion is called first on purpose: BeginWork must then undo it, resetting the bar,
    // the output label's place, the speed labels, the tags and the captions.
    panel->ShowCompletion("done", "Open folder", "Ok");
    panel->BeginWork("Pause", "Cancel");
    EXPECT_TRUE(panel->PanelVisible());
    // The 400 × 120 panel is centred in 600 × 400, which gives ((600 - 400) / 2, (400 - 120) / 2)
    // = (100, 140).
    EXPECT_EQ(panel->pos(), QPoint(100, 140));
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 0);
    EXPECT_EQ(panel->LabelOutPut()->pos(), QPoint(97, 59));
    EXPECT_TRUE(panel->LabelOutPut()->text().isEmpty());
    EXPECT_FALSE(panel->LabelSpeedTitle()->isHidden());
    EXPECT_EQ(panel->PauseTag(), 0);
    EXPECT_EQ(panel->CancelTag(), 0);
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Pause");

    panel->ShowProgress(42, "2 of 3", "a.mp4", "87FPS");
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 42);
    EXPECT_EQ(panel->LabelNum()->text(), "2 of 3");
    EXPECT_EQ(panel->LabelSpeed()->text(), "87FPS");

    QSignalSpy pause(panel, &ui::PanelProcess::TaskPauseClicked);
    QSignalSpy cancel(panel, &ui::PanelProcess::TaskCancelClicked);
    panel->BtnTaskPause()->click();
    panel->BtnTaskCancel()->click();
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(cancel.count(), 1);

    panel->ShowCompletion("Task has been completed", "Open folder", "Ok");
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 100);
    // In the finished form the output label moves to (30, 72), the speed label is hidden, PauseTag
    // becomes 1 and the cancel button shows the last caption passed in.
    EXPECT_EQ(panel->LabelOutPut()->pos(), QPoint(30, 72));
    EXPECT_TRUE(panel->LabelSpeed()->isHidden());
    EXPECT_EQ(panel->PauseTag(), 1);
    EXPECT_EQ(panel->BtnTaskCancel()->text(), "Ok");
    panel->HidePanel();
    EXPECT_FALSE(panel->PanelVisible());
}
