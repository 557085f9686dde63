// The join job with a scripted encoder, joiner, dialog and panel: option
// texts, joiner calls, failure boxes, progress and the panel's states.
#include "doubles/JoinJobDoubles.h"
#include "doubles/JoinUiDoubles.h"

#include "doubles/FakeSystemInfo.h"
#include "join/JoinJob.h"
#include "join/JoinList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace join;
using namespace joinui_test;

namespace {

// Dialog result for an MP4 join. FrameSize stays empty, so the size comes from the first entry
// with a picture. Every value is text that the option builder copies into the command line.
JoinOutput DefaultMp4(const QString& folder, const QString& name)
{
    JoinOutput o;
    o.Folder = folder;
    o.Name = name;
    o.VideoEncoder = "libx264";
    o.VideoBitrate = "3000";
    o.FrameRate = "30";
    o.AudioEncoder = "libmp3lame";
    o.AudioBitrate = "64";
    o.SampleRate = "44100";
    o.Channels = "2";
    return o;
}

// Scripted doubles record each call as text in their log lists, so tests compare call sequences.
// The job is declared after everything it is given.
struct JobFixture : ::testing::Test {
    FakeProbe probe;
    RecordingBoxes boxes;
    TMyJoinItems list{probe, boxes};
    ScriptedEncoder encoder;
    FakeJoiner joiner;
    ScriptedQuery query;
    RecordingPanel panel;
    RecordingHost host;
    RecordingShell shell;
    // The 4 here is what appears as "-threads 4" in the expected options.
    platform::FakeSystemInfo system{4};
    TJoinJob job{list, encoder, joiner, query, panel, host, boxes, shell, system};
    QTemporaryDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Arguments are path, width, height, frame-rate numerator and denominator, and duration in
        // microseconds; -1 x -1 marks a file without video.
        probe.Add("/v/trip.mp4", 1280, 720, 30, 1, 10000000);
        probe.Add("/v/b.mkv", 640, 480, 25, 1, 5000000);
        probe.Add("/v/song.mp3", -1, -1, 0, 1, 3000000);
        // The job's folder is what the dialog receives, as the expected dialog arguments show.
        job.OutputFolder = Folder();
        query.result = DefaultMp4(Folder(), "trip_join.mp4");
    }
    QString Folder() const { return dir.path() + "/"; }
    void AddTwo()
    {
        list.AddVideo("/v/trip.mp4");
        list.AddVideo("/v/b.mkv");
    }
    // Starts a join, then clears the logs so a test sees only what happens after the start.
    void StartRunning()
    {
        AddTwo();
        job.StartJoin();
        ASSERT_TRUE(job.Busy);
        boxes.log.clear();
        encoder.log.clear();
        host.log.clear();
    }
};

} // namespace

// In these cases -threads is left out for 1 thread, and the mpeg4/ac3 set gets neither -threads
// nor -pix_fmt even with 8. A chosen FrameSize replaces the source size.
TEST(JoinOptionsText, OptionTable)
{
    JoinOutput mp4 = DefaultMp4("/o/", "x.mp4");
    EXPECT_EQ(JoinOutputOptions(mp4, 1280, 720, 4),
        " -c:v libx264 -b:v 3000k -r 30 -s 1280x720 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -threads 4 -pix_fmt yuv420p");
    EXPECT_EQ(JoinOutputOptions(mp4, 1280, 720, 1),
        " -c:v libx264 -b:v 3000k -r 30 -s 1280x720 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -pix_fmt yuv420p");
    JoinOutput sized = mp4;
    sized.FrameSize = "800x600";
    EXPECT_EQ(JoinOutputOptions(sized, 1280, 720, 2),
        " -c:v libx264 -b:v 3000k -r 30 -s 800x600 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -threads 2 -pix_fmt yuv420p");
    JoinOutput avi = mp4;
    avi.VideoEncoder = "mpeg4";
    avi.AudioEncoder = "ac3";
    avi.Channels = "1";
    EXPECT_EQ(JoinOutputOptions(avi, 640, 480, 8),
        " -c:v mpeg4 -b:v 3000k -r 30 -s 640x480 -ar 44100 -b:a 64k -c:a ac3 -ac 1");
}

TEST(JoinOptionsText, SuggestedName)
{
    // The folder is dropped for either separator, and only the last extension goes, so
    // "my.holiday.mkv" keeps its inner dot.
    EXPECT_EQ(SuggestedJoinName("D:\\v\\trip.mp4", "_join"), "trip_join");
    EXPECT_EQ(SuggestedJoinName("/home/u/my.holiday.mkv", "_join"), "my.holiday_join");
    EXPECT_EQ(SuggestedJoinName("/home/u/noext", "_x"), "noext_x");

    // A long name leaves room for the addition and the longest extension
    // (".mpeg"), cut between characters.
    const QString ascii = QString(250, QLatin1Char('a'));
    // 245 a's plus "_join" plus ".mpeg" is 255 bytes.
    EXPECT_EQ(SuggestedJoinName("/v/" + ascii + ".mp4", "_join"), QString(245, QLatin1Char('a')) + "_join");
    const QString chinese = QString::fromUtf8("长视频").repeated(28); // 252 bytes
    const QString suggested = SuggestedJoinName("/v/" + chinese + ".mkv", "_join");
    // Each of these characters is 3 bytes in UTF-8. Keeping 81 characters gives 243 + 5 + 5 = 253
    // bytes, while an 82nd would reach 256, so the cut falls on a character boundary.
    EXPECT_EQ(suggested, chinese.left(81) + "_join");
    EXPECT_EQ((suggested + ".mpeg").toUtf8().size(), 253);
}

// With one entry the job stops before the dialog or the joiner.
TEST_F(JobFixture, OneEntryNeedsMore)
{
    list.AddVideo("/v/trip.mp4");
    job.StartJoin();
    EXPECT_EQ(boxes.log, QStringList{"info:Two or more videos are required."});
    EXPECT_EQ(query.shown, 0);
    EXPECT_TRUE(joiner.log.isEmpty());
    EXPECT_FALSE(job.Busy);
}

TEST_F(JobFixture, StartJoinCallsInOrder)
{
    AddTwo();
    job.StartJoin();
    EXPECT_TRUE(boxes.log.isEmpty()) << boxes.log.join("|").toStdString();
    // The dialog gets the first entry's size and rate, the folder, and the suggested name without
    // extension.
    EXPECT_EQ(query.args, "1280x720@30 " + Folder() + " trip_join");
    // The joiner is reset, fed every entry in list order, then told the frame size and a black
    // fill.
    EXPECT_EQ(joiner.log, (QStringList{"Reset", "AddFile /v/trip.mp4", "AddFile /v/b.mkv", "Frame 1280x720 black"}));
    const QString options =
        " -c:v libx264 -b:v 3000k -r 30 -s 1280x720 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -threads 4 -pix_fmt yuv420p";
    // The output path is the folder plus the confirmed name, set on output 0 of the added task.
    EXPECT_EQ(encoder.log, (QStringList{"AddTask 4711 [-f ffjoin]",
                               "SetOutput 0 " + Folder() + "trip_join.mp4 [" + options + "]", "StartTask"}));
    EXPECT_EQ(job.OutputFolder, Folder());
    EXPECT_EQ(job.OutputName, "trip_join.mp4");
    EXPECT_TRUE(job.Busy);
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.pauseCaption, "Pause");
    EXPECT_EQ(panel.cancelCaption, "Cancel");
    EXPECT_EQ(host.log, (QStringList{"PausePreview", "PausePreview", "Lock"}));
    // Clicks on entries do nothing while the job is on screen.
    list.ClickItem(1, Qt::LeftButton, false, false);
    EXPECT_EQ(list.SelectedCount(), 0);
}

TEST_F(JobFixture, ChosenFrameSizeGoesToJoinerAndOptions)
{
    AddTwo();
    query.result.FrameSize = "640x360";
    job.StartJoin();
    EXPECT_EQ(joiner.log.last(), "Frame 640x360 black");
    EXPECT_TRUE(job.OutputOptions().contains(" -s 640x360 "));
    // A malformed size gives 0 x 0, as the parser reads it.
    encoder.ClearTasks();
    query.result.FrameSize = "big";
    job.StartJoin();
    EXPECT_EQ(joiner.log.last(), "Frame 0x0 black");
}

// The first entry has no picture, so size and rate come from the next entry, while the suggested
// name still comes from the first.
TEST_F(JobFixture, AudioOnlyFirstEntryTakesSizeFromFirstPicture)
{
    list.AddVideo("/v/song.mp3");
    list.AddVideo("/v/b.mkv");
    job.StartJoin();
    EXPECT_EQ(query.args, "640x480@25 " + Folder() + " song_join");
    EXPECT_EQ(joiner.log.last(), "Frame 640x480 black");

    // A picture without a known rate is offered 25 frames/s, never "-r 0".
    list.ClearItems();
    // A rate of 0/0 rounds to 0 for the list entry.
    probe.Add("/v/norate.asf", 160, 120, 0, 0, 28000000);
    list.AddVideo("/v/norate.asf");
    list.AddVideo("/v/b.mkv");
    encoder.ClearTasks();
    job.StartJoin();
    EXPECT_EQ(query.args, "160x120@25 " + Folder() + " norate_join");
}

// Cancelling the dialog keeps the earlier name and folder and touches neither joiner nor encoder.
TEST_F(JobFixture, DialogCancelledChangesNothing)
{
    AddTwo();
    job.OutputName = "earlier.mp4";
    query.confirm = false;
    job.StartJoin();
    EXPECT_EQ(job.OutputFolder, Folder());
    EXPECT_EQ(job.OutputName, "earlier.mp4");
    EXPECT_TRUE(joiner.log.isEmpty());
    EXPECT_TRUE(encoder.log.isEmpty());
    EXPECT_FALSE(panel.visible);
}

TEST_F(JobFixture, UnreadableFilesInOneErrorBox)
{
    probe.Add("/v/c.avi", 352, 288, 25, 1, 1000000);
    AddTwo();
    list.AddVideo("/v/c.avi");
    joiner.unreadable = {"/v/b.mkv", "/v/c.avi"};
    job.StartJoin();
    // Unreadable paths are gathered into one box, one per line after "Error:".
    EXPECT_EQ(boxes.log, QStringList{"error:Error:\r\n/v/b.mkv\r\n/v/c.avi"});
    EXPECT_EQ(boxes.captions, QStringList{"Error"});
    EXPECT_EQ(joiner.log.first(), "Reset");
    // The joiner is reset again after the failure, so no inputs are left in it.
    EXPECT_EQ(joiner.log.last(), "Reset");
    EXPECT_TRUE(encoder.log.isEmpty()) << "no task is created";
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(job.OutputName, "trip_join.mp4") << "the confirmed values are kept";
}

TEST_F(JobFixture, EncoderSetUpFailures)
{
    AddTwo();
    // -1 from AddTask is reported as an input failure, and the encoder's tasks are cleared.
    encoder.addTaskResult = -1;
    job.StartJoin();
    EXPECT_EQ(boxes.log, QStringList{"error:Error: cannot open the input"});
    EXPECT_EQ(encoder.log.last(), "ClearTasks");
    EXPECT_FALSE(panel.visible);

    boxes.log.clear();
    encoder.log.clear();
    encoder.addTaskResult = 0;
    encoder.setOutputResult = -1;
    job.StartJoin();
    EXPECT_EQ(boxes.log, QStringList{"error:Error: the output file exists"});
    EXPECT_EQ(encoder.log.last(), "ClearTasks");
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_FALSE(panel.visible);

    // An encoder still winding down a cancelled job refuses without a crash.
    boxes.log.clear();
    encoder.setOutputResult = 0;
    // The scripted encoder refuses new tasks as if a cancelled job were still running.
    encoder.addTaskRefusedWhileRunning = true;
    job.StartJoin();
    EXPECT_EQ(boxes.log, QStringList{"error:Error: tasks are running"});
    EXPECT_FALSE(panel.visible);
}

// A start failure comes as a warning captioned Error, and the panel stays up so Cancel can close
// it.
TEST_F(JobFixture, StartFailureLeavesPanelForCancel)
{
    AddTwo();
    encoder.startFails = true;
    job.StartJoin();
    EXPECT_EQ(boxes.log, QStringList{"warning:could not start"});
    EXPECT_EQ(boxes.captions, QStringList{"Error"});
    EXPECT_TRUE(panel.visible);
    boxes.answers = {true};
    job.BtnTaskCancelClick();
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(job.Busy);
}

TEST_F(JobFixture, ProgressShowsPercentWithoutCounter)
{
    StartRunning();
    job::ProgressReport p;
    p.TaskIndex = 0;
    p.FPS = 87;
    p.OutputTime = 7499999;
    p.TotalTime = 15000000;
    job.FFEncoderDoProgress(p);
    // 7499999 / 15000000 is just under 0.5 and gives 49, so the percent is truncated, not rounded.
    EXPECT_EQ(panel.percent, 49);
    EXPECT_EQ(panel.counter, "");
    EXPECT_EQ(panel.outputName, "trip_join.mp4");
    EXPECT_EQ(panel.speed, "87FPS");
    p.TotalTime = 0;
    job.FFEncoderDoProgress(p);
    // A total time of 0 is shown as 100.
    EXPECT_EQ(panel.percent, 100);
    // Progress arrives through the encoder's signal too.
    p.TotalTime = 15000000;
    p.OutputTime = 3000000;
    encoder.Progress(p);
    // 3000000 / 15000000 gives 20.
    EXPECT_EQ(panel.percent, 20);
}

TEST_F(JobFixture, CompletionTexts)
{
    StartRunning();
    job::TerminateReport task;
    task.TaskIndex = 0;
    task.Failed = true;
    // A task report with Failed set counts one error in the completion text.
    encoder.Terminate(task);
    job::TerminateReport last;
    // TaskIndex -1 marks the final report, which switches the panel to its finished state.
    last.TaskIndex = -1;
    int finished = -1;
    QObject::connect(&job, &TJoinJob::JobFinished, [&](int n) { finished = n; });
    encoder.Terminate(last);
    EXPECT_EQ(panel.completion, "Task has been completed (1 Error)");
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(panel.pauseCaption, "Open folder");
    EXPECT_EQ(panel.cancelCaption, "Ok");
    // pauseTag 1 marks the pause button as the folder opener.
    EXPECT_EQ(panel.pauseTag, 1);
    EXPECT_EQ(encoder.log.last(), "ClearTasks");

    // Open folder: the folder when the file was not written, the file once it exists.
    job.BtnTaskPauseClick();
    EXPECT_EQ(shell.log, QStringList{"folder:" + Folder()});
    QFile written(Folder() + "trip_join.mp4");
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.close();
    job.BtnTaskPauseClick();
    EXPECT_EQ(shell.log.last(), "select:" + Folder() + "trip_join.mp4");
    EXPECT_TRUE(panel.visible) << "the panel stays open";

    // Ok closes it; the next job starts its count afresh.
    job.BtnTaskCancelClick();
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(job.Busy);
    EXPECT_EQ(host.log.last(), "Unlock");
    QFile::remove(Folder() + "trip_join.mp4");
    // The earlier error count does not carry over: the next finish without failures shows no
    // count.
    job.StartJoin();
    encoder.Terminate(last);
    EXPECT_EQ(panel.completion, "Task has been completed");
}

TEST_F(JobFixture, PauseAndCancelAnswers)
{
    StartRunning();
    job.BtnTaskPauseClick();
    EXPECT_TRUE(encoder.paused);
    EXPECT_EQ(panel.pauseCaption, "Resume");
    job.BtnTaskPauseClick();
    EXPECT_FALSE(encoder.paused);
    EXPECT_EQ(panel.pauseCaption, "Pause");

    // No while running: paused during the question, running again after.
    encoder.log.clear();
    boxes.answers = {false};
    job.BtnTaskCancelClick();
    EXPECT_EQ(boxes.log, QStringList{"question:Are you sure you want to cancel?"});
    // The cancel question pauses a running job and resumes it on No.
    EXPECT_EQ(encoder.log, (QStringList{"Pause", "Resume"}));
    EXPECT_FALSE(encoder.paused);
    EXPECT_EQ(panel.pauseCaption, "Pause");
    EXPECT_TRUE(panel.visible);

    // No while paused: stays paused.
    job.BtnTaskPauseClick();
    encoder.log.clear();
    boxes.answers = {false};
    job.BtnTaskCancelClick();
    // A job that is already paused is neither paused nor resumed by the question.
    EXPECT_TRUE(encoder.log.isEmpty());
    EXPECT_TRUE(encoder.paused);
    EXPECT_EQ(panel.pauseCaption, "Resume");

    // Yes: stop without waiting and close the panel.
    boxes.answers = {true};
    job.BtnTaskCancelClick();
    EXPECT_EQ(encoder.log.last(), "Stop nowait");
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(job.Busy);
    // The final report still arrives and clears the tasks.
    job::TerminateReport last;
    last.TaskIndex = -1;
    encoder.Terminate(last);
    EXPECT_EQ(encoder.TaskCount(), 0);
}

// Message boxes that run something while the box is open.
struct BoxesWithAction : RecordingBoxes {
    std::function<void()> during;
    bool Show(QWidget* p, platform::MessageKind k, const QString& c, const QString& t) override
    {
        if (during)
            during();
        return RecordingBoxes::Show(p, k, c, t);
    }
};

TEST(JoinJobCancel, FinishWhileCancelQuestionIsOpen)
{
    FakeProbe probe;
    probe.Add("/v/a.mp4", 640, 480, 25, 1, 1000000);
    probe.Add("/v/b.mp4", 640, 480, 25, 1, 1000000);
    BoxesWithAction boxes;
    TMyJoinItems list{probe, boxes};
    list.AddVideo("/v/a.mp4");
    list.AddVideo("/v/b.mp4");
    ScriptedEncoder encoder;
    FakeJoiner joiner;
    ScriptedQuery query;
    query.result = DefaultMp4("/tmp/", "x.mp4");
    RecordingPanel panel;
    RecordingHost host;
    RecordingShell shell;
    platform::FakeSystemInfo system{1};
    TJoinJob job{list, encoder, joiner, query, panel, host, boxes, shell, system};
    job.StartJoin();
    ASSERT_TRUE(panel.visible);

    // The job ends while the question is open; No must neither resume nor
    // open the folder, and the finished panel stays.
    job::TerminateReport last;
    last.TaskIndex = -1;
    // The final report arrives while the question box is showing.
    boxes.during = [&] { encoder.Terminate(last); };
    boxes.answers = {false};
    encoder.log.clear();
    job.BtnTaskCancelClick();
    EXPECT_TRUE(shell.log.isEmpty());
    // The question's Pause is not undone with Resume because the job has finished; ClearTasks
    // comes from the final report.
    EXPECT_EQ(encoder.log, (QStringList{"Pause", "ClearTasks"}));
    EXPECT_EQ(panel.pauseTag, 1);
    EXPECT_TRUE(panel.visible);
}

// Closing is refused while working and while the finished panel shows, and allowed once Ok has
// closed it.
TEST_F(JobFixture, CloseQuery)
{
    StartRunning();
    EXPECT_FALSE(job.FormCloseQuery()) << "refused while working";
    job::TerminateReport last;
    last.TaskIndex = -1;
    encoder.Terminate(last);
    EXPECT_FALSE(job.FormCloseQuery()) << "refused while the finished panel shows";
    job.BtnTaskCancelClick();   // Ok
    encoder.log.clear();
    EXPECT_TRUE(job.FormCloseQuery());
    // The close waits for the encoder to stop, then detaches the job from the host.
    EXPECT_EQ(encoder.log, QStringList{"Stop wait"});
    EXPECT_EQ(host.log.last(), "Detach");
    // Events no longer reach the job.
    job::ProgressReport p;
    p.TotalTime = 100;
    p.OutputTime = 50;
    panel.percent = -1;
    encoder.Progress(p);
    // The encoder's signal no longer reaches the job, so percent keeps the marker -1.
    EXPECT_EQ(panel.percent, -1);
}
