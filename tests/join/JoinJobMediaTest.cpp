// The join job with the real encoder, joiner, probe and progress panel:
// a join runs to the finished panel, and a cancelled one ends cleanly.
#include "doubles/JoinJobDoubles.h"
#include "doubles/JoinUiDoubles.h"

#include "doubles/FakeSystemInfo.h"
#include "join/DecoderProbe.h"
#include "join/FFJoin/FFJoin.h"
#include "join/JoinJob.h"
#include "join/JoinList.h"
#include "join/JoinerControl.h"
#include "job/EncoderAdapter.h"
#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"
#include "support/TestSupport.h"
#include "ui/PanelProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace join;
using namespace joinui_test;

namespace {

// Real decoder, probe, encoder and joiner sit behind the job, with recording doubles for the
// boxes, dialog, host and shell. Members are built in declaration order, so each is declared after
// everything it is given. The job refers to all of them, so it comes last and is destroyed first.
struct RealJob : ::testing::Test {
    QTemporaryDir dir;
    media::TFFDecoder decoder;
    TFFDecoderProbe probe{decoder};
    RecordingBoxes boxes;
    TMyJoinItems list{probe, boxes};
    media::TFFEncoder encoder;
    job::EncoderAdapter adapter{encoder};
    TFFJoiner joiner;
    TFFJoinerControl control{joiner};
    ScriptedQuery query;
    QWidget window;
    // The panel is a child of window, so the window's destructor deletes it; the job only holds a
    // reference to it.
    ui::PanelProcess* panel = new ui::PanelProcess(&window);
    RecordingHost host;
    RecordingShell shell;
    platform::FakeSystemInfo system{2};
    TJoinJob job{list, adapter, control, query, *panel, host, boxes, shell, system};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RegisterJoinFormat();
        // The placement check after StartJoin expects the panel centred on this size: (889 - 400)
        // / 2 = 244 across and (521 - 120) / 2 = 200 down.
        window.resize(889, 521);
        window.show();
        // The editor's wiring of the panel's buttons.
        QObject::connect(panel, &ui::PanelProcess::TaskPauseClicked, &job, &TJoinJob::BtnTaskPauseClick);
        QObject::connect(panel, &ui::PanelProcess::TaskCancelClicked, &job, &TJoinJob::BtnTaskCancelClick);
        // The trailing slash matters because the output path is this folder followed directly by
        // Name, giving dir/joined.mp4.
        query.result.Folder = dir.path() + "/";
        query.result.Name = "joined.mp4";
        query.result.VideoEncoder = "libx264";
        // Values stay text, as the dialog returns them; the option builder appends the unit, so
        // 300 becomes "-b:v 300k".
        query.result.VideoBitrate = "300";
        query.result.FrameRate = "25";
        query.result.AudioEncoder = "libmp3lame";
        query.result.AudioBitrate = "64";
        query.result.SampleRate = "44100";
        query.result.Channels = "2";
    }
    // Runs the event loop until the job reports its end (or a minute passes).
    bool WaitFinished()
    {
        QEventLoop loop;
        bool done = false;
        // The connection uses loop as its context, so it is dropped when loop goes out of scope
        // and a later finish cannot write to the dead flag.
        QObject::connect(&job, &TJoinJob::JobFinished, &loop, [&] {
            done = true;
            loop.quit();
        });
        // Without this timeout a job that never reports would hang the test; the timeout leaves
        // done false, so the caller's assertion fails instead.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // Runs events still queued behind the finish signal before the caller inspects the panel.
        QCoreApplication::processEvents();
        return done;
    }
};

} // namespace

TEST_F(RealJob, RunsToTheFinishedPanel)
{
    ASSERT_EQ(list.AddVideo(testsupport::fixture("join_white_640x480_25fps_2s.mp4")), 0);
    ASSERT_EQ(list.AddVideo(testsupport::fixture("join_sync_1280x720_30fps_2s.mkv")), 1);
    // StartJoin returns once the task is started while the join itself runs on, so the panel is
    // checked before waiting.
    job.StartJoin();
    ASSERT_TRUE(boxes.log.isEmpty()) << boxes.log.join("|").toStdString();
    ASSERT_TRUE(job.Busy);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->pos(), QPoint((889 - 400) / 2, (521 - 120) / 2));
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Pause");
    ASSERT_TRUE(WaitFinished());

    EXPECT_EQ(panel->LabelOutPut()->text(), "Task has been completed");
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 100);
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Open folder");
    EXPECT_EQ(panel->BtnTaskCancel()->text(), "Ok");
    EXPECT_EQ(panel->LabelNum()->text(), "") << "a join shows no task counter";
    EXPECT_EQ(encoder.TaskCount(), 0) << "the tasks are cleared after the final report";

    // The output takes the first entry's 640x480 size, and its length is the two 2-second clips in
    // a row: 4 s, within 0.15.
    const QString output = dir.path() + "/joined.mp4";
    const QJsonObject probed = testsupport::ffprobe(output);
    EXPECT_EQ(testsupport::probeStream(probed, "video").value("width").toInt(), 640);
    EXPECT_NEAR(testsupport::probeDuration(probed), 4.0, 0.15);

    // After the finish the pause button reads "Open folder"; the file exists, so the shell is
    // asked to select it rather than open the folder.
    panel->BtnTaskPause()->click();
    EXPECT_EQ(shell.log, QStringList{"select:" + output});
    EXPECT_FALSE(job.FormCloseQuery()) << "the finished panel is still open";
    // The cancel button now reads "Ok" and closes the panel, which ends the busy state.
    panel->BtnTaskCancel()->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(job.Busy);
    EXPECT_TRUE(job.FormCloseQuery());
}

TEST_F(RealJob, CancelledJoinEndsCleanly)
{
    // Long enough to be still running when Cancel is answered.
    for (int i = 0; i < 3; ++i)
        ASSERT_GE(list.AddVideo(testsupport::fixture("player_h264_aac_gop50_10s.mp4")), 0);
    job.StartJoin();
    ASSERT_TRUE(job.Busy);
    // The question box takes its answers from this queue; true is Yes.
    boxes.answers = {true};
    panel->BtnTaskCancel()->click();
    EXPECT_EQ(boxes.log, QStringList{"question:Are you sure you want to cancel?"});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(job.Busy);
    // The final report still arrives; the encoder's list ends up empty and a
    // new join can start.
    ASSERT_TRUE(WaitFinished());
    EXPECT_FALSE(panel->isVisible()) << "the hidden panel stays hidden";
    EXPECT_EQ(encoder.TaskCount(), 0);
    // A new name keeps the second join clear of anything the cancelled run left at joined.mp4,
    // which the encoder would refuse to overwrite.
    query.result.Name = "second.mp4";
    list.ClearItems();
    list.AddVideo(testsupport::fixture("join_5s_64x48_5fps.mp4"));
    list.AddVideo(testsupport::fixture("join_white_640x480_25fps_2s.mp4"));
    job.StartJoin();
    EXPECT_TRUE(job.Busy) << boxes.log.join("|").toStdString();
    EXPECT_TRUE(WaitFinished());
    EXPECT_EQ(panel->LabelOutPut()->text(), "Task has been completed");
}

TEST_F(RealJob, VanishedFileAndExistingOutputAreRefused)
{
    const QString copy = dir.path() + "/second.mp4";
    ASSERT_TRUE(QFile::copy(testsupport::fixture("join_white_640x480_25fps_2s.mp4"), copy));
    ASSERT_EQ(list.AddVideo(testsupport::fixture("join_5s_64x48_5fps.mp4")), 0);
    ASSERT_EQ(list.AddVideo(copy), 1);
    // The entry keeps its probed values while its file is gone, so only the joiner's read fails.
    QFile::remove(copy);
    job.StartJoin();
    EXPECT_EQ(boxes.log, QStringList{"error:Error:\r\n" + copy});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(joiner.InputCount(), 0) << "the joiner is reset";
    EXPECT_EQ(encoder.TaskCount(), 0);

    // The output appeared after the dialog was confirmed: the encoder refuses
    // to overwrite it and the job says so.
    ASSERT_TRUE(QFile::copy(testsupport::fixture("join_white_640x480_25fps_2s.mp4"), copy));
    // Output name and folder are the dialog's, so this file sits exactly where the join would
    // write.
    QFile existing(dir.path() + "/joined.mp4");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    boxes.log.clear();
    job.StartJoin();
    ASSERT_EQ(boxes.log.size(), 1);
    // Only the prefix is fixed; the rest of the text comes from the encoder's refusal.
    EXPECT_TRUE(boxes.log[0].startsWith("error:Error: ")) << boxes.log[0].toStdString();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(encoder.TaskCount(), 0);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // The refused join left the existing output untouched.
    EXPECT_EQ(existing.readAll(), QByteArray("keep"));
}
