// The cut job with the real encoder and probe decoder behind its adapters.
#include "doubles/CutTestDoubles.h"
#include "support/TestSupport.h"

#include "cut/CutJob.h"
#include "job/EncoderAdapter.h"
#include "media/DecoderSourceInfo.h"
#include "media/TFFDecoder.h"
#include "media/TFFEncoder.h"
#include "ui/PanelProcess.h"

#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace cuttest;
using namespace testsupport;

namespace {

// Tag times are in microseconds, so 2'480'000 is 2.48 s.
constexpr std::int64_t Sec = 1'000'000;
const char* const Source = "cut_h264_aac_320x240_25fps_10s_gop25.mp4";

// Members are built in declaration order, so the decoder exists before the source wrapping it, the
// encoder before its adapter, and the panel and list before the job. The panel is parented to
// window and goes with it.
struct MediaJob : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.path() + QDir::separator();
    RecordingBoxes boxes;
    platform::FakeShell shell;
    platform::FakeSystemInfo system { 2 };
    FakeDialog dialog;
    media::TFFDecoder decoder;
    media::DecoderSourceInfo source { decoder };
    media::TFFEncoder encoder;
    job::EncoderAdapter adapter { encoder };
    QWidget window;
    ui::PanelProcess* panel = new ui::PanelProcess(&window);
    cut::CutSegmentList list { boxes };
    cut::CutJob job { list, adapter, dialog, *panel, boxes, shell, system };

    void SetUp() override
    {
        // The file must be open before the job gets the source and before the list is given the
        // stream duration.
        ASSERT_TRUE(decoder.OpenFile(fixture(Source))) << decoder.LastErrorMessage().toStdString();
        job.SetSource(&source);
        job.OutputFolder = folder;
        // The settings the fake dialog returns when the job asks for encoding settings.
        dialog.answer = Mp4Defaults(folder);
        list.OpenSource(decoder.FileStreamInfo().Duration, false);
    }

    // Runs the event loop until the job's final report (or a minute passes).
    bool WaitForFinish()
    {
        QEventLoop loop;
        bool finished = false;
        QObject::connect(&job, &cut::CutJob::JobFinished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        // The one-minute timer quits the loop so a job that never reports finishes the test as a
        // failure instead of hanging it.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!finished)
            loop.exec();
        return finished;
    }
};

} // namespace

TEST_F(MediaJob, SourceInfoComesFromTheProbeDecoder)
{
    EXPECT_EQ(source.FileName(), fixture(Source));
    EXPECT_EQ(source.FrameWidth(), 320);
    EXPECT_EQ(source.FrameHeight(), 240);
    EXPECT_TRUE(source.FormatName().contains("mp4"));
    EXPECT_EQ(source.FrameRate().num / source.FrameRate().den, 25);
}

TEST_F(MediaJob, ReencodingFindsTheKeyframeAndFinishes)
{
    // A 2 s clip from 2.48 s; the cut starts from the keyframe at 2 s, and the probed output
    // length is checked near 2 s.
    list.SetTag(cut::TagKind::Start, 2'480'000, true);
    list.SetTag(cut::TagKind::End, 4'480'000, true);
    job.StartCut();
    ASSERT_TRUE(job.Busy) << (boxes.Calls.isEmpty() ? "" : boxes.Calls[0].Text.toStdString());
    EXPECT_EQ(dialog.shownRate, 25);
    EXPECT_EQ(list.Items()[0].KeyStartTime, 2 * Sec);
    ASSERT_TRUE(WaitForFinish());
    EXPECT_EQ(job.FailedTasks, 0);
    EXPECT_EQ(panel->LabelOutPut()->text(), "Task has been completed");
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Open folder");
    EXPECT_EQ(job.FirstOutputFile, folder + "cut_h264_aac_320x240_25fps_10s_gop25_clip001.mp4");
    EXPECT_NEAR(probeDuration(ffprobe(job.FirstOutputFile)), 2.0, 0.1);
    EXPECT_EQ(adapter.TaskCount(), 0);
    // After the job has finished, the same button no longer cancels anything and the window may
    // close.
    job.BtnTaskCancelClick();
    EXPECT_TRUE(job.FormCloseQuery());
}

TEST_F(MediaJob, CancelStopsTheRunningTaskAndKeepsWhatWasWritten)
{
    // A slow task: the whole source re-encoded, twice.
    list.ActionAddItem();
    // Cancels on the first progress report only; the yes answer is queued before the click so the
    // confirmation accepts it.
    bool cancelled = false;
    boxes.OnShow = [&](const auto&) { EXPECT_TRUE(adapter.Paused()) << "paused while asking"; };
    QObject::connect(&encoder, &media::TFFEncoder::OnProgress, &job, [&](const media::TProgressInfo&) {
        if (cancelled)
            return;
        cancelled = true;
        boxes.Answers = { true };
        // The click is deferred to the event loop so it does not run inside the encoder's progress
        // handler.
        QTimer::singleShot(0, &job, [&] { job.BtnTaskCancelClick(); });
    });
    job.StartCut();
    ASSERT_TRUE(job.Busy);
    ASSERT_TRUE(WaitForFinish());
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(panel->PanelVisible());
    EXPECT_FALSE(job.Busy);
    EXPECT_TRUE(job.FormCloseQuery());
    // The stopped output is finalized and readable.
    const QString first = folder + "cut_h264_aac_320x240_25fps_10s_gop25_clip001.mp4";
    // The output stopped part way through must exist and still be readable by ffprobe.
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_FALSE(ffprobe(first).isEmpty());
}
