/*
 * Checks that CutJob turns the clips of a CutSegmentList into encoder tasks, and drives the
 * progress panel, using fake encoder, dialog, shell, system info and message boxes. Each fixture
 * opens a 100 s source, adds clips and calls StartCut, then inspects the recorded tasks, probe
 * seeks, message boxes and PanelProcess widgets. Progress and end reports are fed in through
 * FFEncoderDoProgress and FFEncoderDoTerminate, so the panel can be moved from running to finished
 * to dismissed. Where one test starts a second cut, EndWork comes first. The helpers SecondsText,
 * ClipInputOptions, ClipOutputOptions and NextOutputFileName are also checked directly.
 */
#include "doubles/CutTestDoubles.h"

#include "core/Messages.h"
#include "cut/CutJob.h"
#include "ui/PanelProcess.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cuttest;
using cut::CutJob;
using cut::TagKind;

namespace {

// Times are in microseconds, so 12.5 s is 12'500'000.
constexpr std::int64_t Sec = 1'000'000;

// Members are built in declaration order, so each one comes after what it depends on: panel needs
// window, list needs boxes and preview, and job takes references to all of them. Reordering them
// would hand job objects that are not yet built. The window, as Qt parent, owns and deletes panel.
struct JobFixture : ::testing::Test {
    QTemporaryDir dir;
    // The folder ends with a separator, so file names can be appended to it directly.
    QString folder = dir.path() + QDir::separator();
    RecordingBoxes boxes;
    FakePreview preview;
    platform::FakeShell shell;
    // The 4 given here shows up as "-threads 4" in the re-encode options below.
    platform::FakeSystemInfo system { 4 };
    FakeEncoder encoder;
    FakeDialog dialog;
    FakeSource source;
    QWidget window;
    ui::PanelProcess* panel = new ui::PanelProcess(&window);
    cut::CutSegmentList list { boxes, &preview };
    CutJob job { list, encoder, dialog, *panel, boxes, shell, system };

    JobFixture()
    {
        // A fixed window size makes the panel and label positions checked later repeatable.
        window.resize(889, 521);
        source.file = "/videos/movie.mp4";
        // The job needs its source and preview before StartCut. The default answer is a fast cut
        // into the temporary folder, so tests that leave it alone get " -c copy" tasks.
        job.SetSource(&source);
        job.SetPreview(&preview);
        job.OutputFolder = folder;
        dialog.answer.FastCut = true;
        dialog.answer.OutputFolder = folder;
    }

    // A 100 s source with clips given as (start, end) seconds.
    void OpenWithClips(const QList<std::pair<double, double>>& clips)
    {
        // OpenSource already makes one clip over the whole source, so the first pair reuses it and
        // ActionAddItem runs only from the second pair on. SetTag then edits the newly selected
        // clip.
        list.OpenSource(100 * Sec, false);
        for (int i = 0; i < clips.size(); ++i) {
            if (i > 0)
                list.ActionAddItem();
            list.SetTag(TagKind::Start, std::int64_t(clips[i].first * Sec), true);
            list.SetTag(TagKind::End, std::int64_t(clips[i].second * Sec), true);
        }
    }

    // Sends one progress report of {task index, fps, output time, total time}. The default of 87
    // fps is shown as "87FPS".
    void Progress(int index, std::int64_t out, std::int64_t total, int fps = 87)
    {
        job.FFEncoderDoProgress({ index, fps, out, total });
    }
};

} // namespace

// Microseconds are written as seconds without trailing zeros, down to a single microsecond, and
// keep the minus sign.
TEST(CutOptionStrings, SecondsAreWrittenAsPlainDecimals)
{
    const QList<std::pair<std::int64_t, QString>> cases = {
        { 12'500'000, "12.5" }, { 3'000'000, "3" }, { 40'000, "0.04" }, { 0, "0" }, { 1, "0.000001" },
        { 480'000, "0.48" }, { 36'000'000'000, "36000" }, { -1'500'000, "-1.5" },
    };
    for (const auto& [us, text] : cases)
        EXPECT_EQ(cut::SecondsText(us), text) << us;
}

// With FastCut each clip seeks to its start in the input options and copies for its length, so
// 42.5 − 12.5 gives "-t 30". The options dialog is shown with the source's format, width and rate,
// and the preview is paused.
TEST_F(JobFixture, FastClipCopiesFromItsStartForItsLength)
{
    OpenWithClips({ { 12.5, 42.5 }, { 0, 3 } });
    job.StartCut();
    ASSERT_EQ(encoder.tasks.size(), 2);
    EXPECT_EQ(encoder.tasks[0].input, "/videos/movie.mp4");
    EXPECT_EQ(encoder.tasks[0].inputOptions, " -ss 12.5");
    EXPECT_EQ(encoder.tasks[0].outputOptions, " -c copy -t 30");
    EXPECT_EQ(encoder.tasks[1].inputOptions, " -ss 0");
    EXPECT_EQ(encoder.tasks[1].outputOptions, " -c copy -t 3");
    EXPECT_TRUE(encoder.probe.seeks.isEmpty()) << "no keyframe lookup when cutting fast";
    EXPECT_TRUE(encoder.started);
    EXPECT_EQ(dialog.shownFormat, source.format);
    EXPECT_EQ(dialog.shownWidth, 640);
    EXPECT_EQ(dialog.shownRate, 25);
    EXPECT_GE(preview.pauses, 1);
}

// Smart cut keeps the source's ".MKV" despite the dialog's ".mp4". It passes the exact start to
// the engine and ignores a KeyStartTime already stored on the clip.
TEST_F(JobFixture, SmartClipStartsExactlyInTheSourceContainer)
{
    source.file = "/videos/a.MKV";
    OpenWithClips({ { 20.48, 50.48 } });
    list.SetKeyStartTime(0, 20 * Sec); // left over from an earlier re-encode: not used
    dialog.answer.FastCut = false;
    dialog.answer.SmartCut = true;
    dialog.answer.Extension = ".mp4";
    job.StartCut();
    ASSERT_EQ(encoder.tasks.size(), 1);
    EXPECT_EQ(encoder.tasks[0].inputOptions, " -ss 20.48");
    EXPECT_EQ(encoder.tasks[0].outputOptions, " -c smart -t 30");
    EXPECT_EQ(encoder.tasks[0].output, folder + "a_clip001.MKV");
    EXPECT_TRUE(encoder.probe.seeks.isEmpty()) << "the engine finds its own keyframes";
}

// Re-encoding first seeks with flags 0 at the exact start, 20'480'000. Since that returns 21 s,
// which is past the start, a backward seek follows and finds 20 s. The job stores 20 s as
// KeyStartTime and closes the probe. The input then seeks to 20 and the output seeks the remaining
// 0.48 s before cutting 30 s.
TEST_F(JobFixture, ReencodedClipStartsAtItsKeyframe)
{
    OpenWithClips({ { 20.48, 50.48 } });
    dialog.answer = Mp4Defaults(folder);
    // The plain seek lands after the start, the backward one on the keyframe at 20 s.
    encoder.probe.frameAt = [](int flags, std::int64_t) { return flags == job::SeekBackward ? 20 * Sec : 21 * Sec; };
    job.StartCut();
    ASSERT_EQ(encoder.tasks.size(), 1);
    EXPECT_EQ(encoder.probe.seeks.size(), 2);
    EXPECT_EQ(encoder.probe.seeks[0], std::make_pair(0, std::int64_t(20'480'000)));
    EXPECT_EQ(encoder.probe.seeks[1].first, job::SeekBackward);
    EXPECT_TRUE(encoder.probe.closed);
    EXPECT_EQ(list.Items()[0].KeyStartTime, 20 * Sec);
    EXPECT_EQ(encoder.tasks[0].inputOptions, " -ss 20");
    EXPECT_EQ(encoder.tasks[0].outputOptions,
        " -c:v libx264 -b:v 947k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -threads 4 -pix_fmt yuv420p"
        " -ss 0.48 -t 30");
    EXPECT_EQ(QFileInfo(encoder.tasks[0].output).fileName(), "movie_clip001.mp4");
}

// KnownKeyframe answers for starts it knows. UnknownKeyframe tells the job to probe instead, so
// only the second clip's 40.5 s start reaches the probe.
TEST_F(JobFixture, KeyframesTheEditorKnowsNeedNoLookup)
{
    OpenWithClips({ { 20.48, 30 }, { 40.5, 45 } });
    dialog.answer = Mp4Defaults(folder);
    encoder.probe.frameAt = [](int, std::int64_t) { return 40 * Sec; };
    job.KnownKeyframe = [](std::int64_t start) {
        return start == 20'480'000 ? 20 * Sec : cut::CutJob::UnknownKeyframe;
    };
    job.StartCut();
    ASSERT_EQ(encoder.tasks.size(), 2);
    // Only the second clip's start was looked up.
    ASSERT_EQ(encoder.probe.seeks.size(), 1);
    EXPECT_EQ(encoder.probe.seeks[0].second, 40'500'000);
    EXPECT_EQ(list.Items()[0].KeyStartTime, 20 * Sec);
    EXPECT_EQ(list.Items()[1].KeyStartTime, 40 * Sec);
    EXPECT_EQ(encoder.tasks[0].inputOptions, " -ss 20");
    // Every start known: the probe is not even opened.
    encoder.probe = {};
    // The recorded tasks are cleared and the job ended, so a second StartCut is accepted.
    encoder.ClearTasks();
    job.EndWork();
    job.KnownKeyframe = [](std::int64_t) { return std::int64_t(-1); }; // looked up, none found
    job.StartCut();
    EXPECT_FALSE(encoder.probe.opened);
    EXPECT_EQ(list.Items()[1].KeyStartTime, 0);
}

// The probe always answers 11 s, past the 10 s start, so the plain, backward and any-frame seeks
// all fail. The job then stores KeyStartTime 0, seeks the input straight to 10 and writes no
// output "-ss". With mpeg4 no "-threads" or "-pix_fmt" is written, and FrameSize adds "-s" after
// the rate.
TEST_F(JobFixture, KeyframeLookupTriesThreeWaysThenFallsBackToTheStart)
{
    OpenWithClips({ { 10, 20 } });
    dialog.answer = Mp4Defaults(folder);
    dialog.answer.FrameSize = "320x240";
    dialog.answer.VideoEncoder = "mpeg4";
    encoder.probe.frameAt = [](int, std::int64_t) { return 11 * Sec; };
    job.StartCut();
    ASSERT_EQ(encoder.probe.seeks.size(), 3);
    EXPECT_EQ(encoder.probe.seeks[2].first, job::SeekAny);
    EXPECT_EQ(list.Items()[0].KeyStartTime, 0);
    ASSERT_EQ(encoder.tasks.size(), 1);
    EXPECT_EQ(encoder.tasks[0].inputOptions, " -ss 10");
    EXPECT_EQ(encoder.tasks[0].outputOptions,
        " -c:v mpeg4 -b:v 947k -r 25 -s 320x240 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -t 10");
}

// The third argument of ClipOutputOptions is the processor count: 1 writes no "-threads" item.
// Passing false as the fourth argument drops every video item.
TEST(CutOptionStrings, ThreadsOnlyWithSeveralProcessors)
{
    cut::TMyCutItem clip;
    clip.StartTime = 0;
    clip.EndTime = 2 * Sec;
    const auto s = Mp4Defaults("/tmp/");
    EXPECT_EQ(cut::ClipOutputOptions(clip, s, 1),
        " -c:v libx264 -b:v 947k -r 25 -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -pix_fmt yuv420p -t 2");
    EXPECT_EQ(cut::ClipInputOptions(clip, false), " -ss 0");
    // A source without video: only the audio items.
    EXPECT_EQ(cut::ClipOutputOptions(clip, s, 4, false), " -ar 44100 -b:a 64k -c:a libmp3lame -ac 2 -t 2");
}

// Numbering starts at 001 and skips names that exist. The first task's file is created during
// set-up, so the second clip moves past it to 003. FirstOutputFile keeps the first task's name.
TEST_F(JobFixture, CountersSkipFilesThatExist)
{
    OpenWithClips({ { 0, 1 }, { 1, 2 } });
    QFile(folder + "movie_clip001.mp4").open(QIODevice::WriteOnly);
    job.StartCut();
    ASSERT_EQ(encoder.tasks.size(), 2);
    EXPECT_EQ(encoder.tasks[0].output, folder + "movie_clip002.mp4");
    EXPECT_EQ(encoder.tasks[1].output, folder + "movie_clip003.mp4");
    EXPECT_EQ(job.FirstOutputFile, folder + "movie_clip002.mp4");

    EXPECT_EQ(cut::NextOutputFileName(folder, "x", "_c", ".mkv"), folder + "x_c001.mkv");
    // arg(i, 3) pads only below 1000, so this makes y001…y999 and then y1000…y1233. The next free
    // number, 1234, grows past three digits.
    for (int i = 1; i <= 1233; ++i)
        QFile(folder + QString("y%1.avi").arg(i, 3, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    EXPECT_EQ(cut::NextOutputFileName(folder, "y", "", ".avi"), folder + "y1234.avi");
}

// A name over 255 UTF-8 bytes loses characters from the base only; the addition, counter and
// extension stay whole. For example, 250 'a' plus "_clip001.mp4" (12 bytes) is 262 bytes, so the
// base is cut to 243. Each case runs twice, and the NewOnly open makes the second call find 001
// taken.
TEST_F(JobFixture, LongSourceNamesAreShortenedBetweenCharacters)
{
    struct Case {
        const char* what;
        QString base;
        QString addition;
        QString extension;
    };
    const QList<Case> cases = {
        { "ASCII", QString(250, QLatin1Char('a')), "_clip", ".mp4" },
        { "Chinese", QString::fromUtf8("长视频").repeated(28), "_clip", ".mkv" }, // 252 bytes
        { "Chinese addition", QString::fromUtf8("长视频").repeated(28), QString::fromUtf8("_片段"), ".MKV" },
        { "emoji", QString::fromUtf8("\xF0\x9F\x8E\xAC").repeated(62), "_clip", ".mp4" }, // surrogate pairs
        { "combining accents", QString::fromUtf8("e\xCC\x81").repeated(90), "_clip", ".mpeg" },
    };
    for (const Case& c : cases) {
        for (const QString counter : { "001", "002" }) {
            const QString path = cut::NextOutputFileName(folder, c.base, c.addition, c.extension);
            const QString name = QFileInfo(path).fileName();
            const QString tail = c.addition + counter + c.extension;
            ASSERT_TRUE(name.endsWith(tail)) << c.what << ": " << name.toStdString();
            const QString stem = name.chopped(tail.size());
            EXPECT_LE(name.toUtf8().size(), 255) << c.what;
            // One UTF-8 character is at most 4 bytes, so staying above 251 means no more than one
            // character was dropped.
            EXPECT_GT(name.toUtf8().size(), 255 - 4) << c.what << ": no more than one character dropped";
            EXPECT_TRUE(c.base.startsWith(stem)) << c.what;
            const QChar last = stem.back();
            // A trailing high surrogate would split an emoji, and a trailing 'e' would have lost
            // its combining accent.
            EXPECT_FALSE(last.isHighSurrogate() || last == QLatin1Char('e')) << c.what << ": cut inside a character";
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::NewOnly | QIODevice::WriteOnly)) << c.what << ": " << file.errorString().toStdString();
        }
    }
    // A name that fits is kept whole.
    EXPECT_EQ(cut::NextOutputFileName(folder, QString(240, QLatin1Char('b')), "_clip", ".mp4"),
        folder + QString(240, QLatin1Char('b')) + "_clip001.mp4");
}

TEST_F(JobFixture, FastCutKeepsTheSourceExtensionAsWritten)
{
    source.file = "/videos/a.MKV";
    OpenWithClips({ { 0, 1 } });
    job.StartCut();
    ASSERT_EQ(encoder.tasks.size(), 1);
    EXPECT_EQ(encoder.tasks[0].output, folder + "a_clip001.MKV");

    // Re-encoding takes the dialog's extension.
    job.EndWork();
    encoder.tasks.clear();
    dialog.answer = Mp4Defaults(folder);
    dialog.answer.Extension = ".mpeg";
    // FileNameAddition replaces "_clip" in the output name.
    job.FileNameAddition = "-part";
    job.StartCut();
    ASSERT_EQ(encoder.tasks.size(), 1);
    EXPECT_EQ(encoder.tasks[0].output, folder + "a-part001.mpeg");
}

TEST_F(JobFixture, FailingClipsAreCollectedAndNothingStarts)
{
    OpenWithClips({ { 0, 1 }, { 1, 2 }, { 2, 3 } });
    // Clips 2 and 3 fail to set their output. Both errors name movie_clip002.mp4, joined with
    // "\r\n" in a single Error box with an empty caption. The job clears the encoder, removes what
    // it made, and deletes the file created for clip 1.
    encoder.failSetOutput = [](int index) { return index >= 1; };
    job.StartCut();
    EXPECT_FALSE(encoder.started);
    EXPECT_EQ(encoder.clears, 1);
    EXPECT_EQ(encoder.removes, 2);
    EXPECT_TRUE(encoder.tasks.isEmpty());
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Error);
    EXPECT_EQ(boxes.Calls[0].Caption, "");
    EXPECT_EQ(boxes.Calls[0].Text,
        QString("Error: cannot write %1movie_clip002.mp4\r\nError: cannot write %1movie_clip002.mp4").arg(folder));
    EXPECT_FALSE(panel->PanelVisible());
    EXPECT_FALSE(job.Busy);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the file made for the first clip is gone";
}

TEST_F(JobFixture, FailedSetUpDeletesOnlyTheFilesItCreatedEmpty)
{
    OpenWithClips({ { 0, 1 }, { 1, 2 } });
    // Skipped by the counter, so never the job's own.
    QFile earlier(folder + "movie_clip001.mp4");
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    encoder.startResult = false;
    job.StartCut();
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Text, "no start");
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { "movie_clip001.mp4" });

    // After a start, the files are the encoder's to write: no deletion.
    encoder.startResult = true;
    job.EndWork();
    job.StartCut();
    ASSERT_TRUE(job.Busy);
    // A report with index −1 marks the end of all tasks. The three files, 001 to 003, then remain.
    job.FFEncoderDoTerminate({ -1, false, false, {} });
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3);
}

// A zero-length clip is refused by its 1-based number before the dialog opens, and nothing is
// created.
TEST_F(JobFixture, ClipWithoutLengthIsRefusedByNumberBeforeAnythingIsMade)
{
    OpenWithClips({ { 0, 1 }, { 5, 5 }, { 6, 7 } });
    ASSERT_EQ(list.Items()[1].StartTime, list.Items()[1].EndTime);
    job.StartCut();
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Information);
    EXPECT_EQ(boxes.Calls[0].Text,
        "Clip 2 starts where it ends, so there is nothing to cut. Move its end tag or remove the clip.");
    EXPECT_TRUE(dialog.shownFormat.isEmpty()) << "refused before the options dialog";
    EXPECT_TRUE(encoder.tasks.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(job.Busy);
}

TEST_F(JobFixture, RefusalsBeforeTheDialog)
{
    job.StartCut();
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Text, "Please open a video file.");

    // The true flag opens the source in byte mode, which has no duration and is refused with
    // MS_NoDuration.
    list.OpenSource(5'000'000, true);
    job.StartCut();
    ASSERT_EQ(boxes.Calls.size(), 2);
    EXPECT_EQ(boxes.Calls[1].Text, core::Messages().MS_NoDuration);
    EXPECT_TRUE(dialog.shownFormat.isEmpty());

    list.OpenSource(5 * Sec, false);
    // Declining the dialog makes no tasks and never shows the panel, but the dialog did receive
    // the job's OutputFolder.
    dialog.accept = false;
    job.StartCut();
    EXPECT_TRUE(encoder.tasks.isEmpty());
    EXPECT_EQ(dialog.shownFolder, folder);
    EXPECT_FALSE(panel->PanelVisible());
}

TEST_F(JobFixture, ProgressPanelFollowsTheReports)
{
    OpenWithClips({ { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 } });
    job.StartCut();
    ASSERT_TRUE(panel->PanelVisible());
    EXPECT_TRUE(job.Busy);
    // These are the running-layout positions; the finished layout moves the output label to (30,
    // 72).
    EXPECT_EQ(panel->pos(), QPoint(244, 200));
    EXPECT_EQ(panel->LabelOutPut()->pos(), QPoint(97, 59));
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Pause");
    EXPECT_EQ(panel->BtnTaskCancel()->text(), "Cancel");

    // Each clip's percentage counts as a whole number. The total is (index × 100 + percentage) /
    // task count, rounded half to even: (200 + 50) / 4 = 62.5, which gives 62. The label shows
    // index + 1 of the count.
    Progress(2, 5 * Sec, 10 * Sec);
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 62);
    EXPECT_EQ(panel->LabelNum()->text(), "3 of 4");
    EXPECT_EQ(panel->LabelOutPut()->text(), "movie_clip003.mp4");
    EXPECT_EQ(panel->LabelSpeed()->text(), "87FPS");
    // (300 + 100) / 4 = 100.
    Progress(3, 0, 0);
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 100) << "an unknown length counts as done";
    Progress(0, 3 * Sec, 10 * Sec);
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 8); // 30 * 100 / 400 = 7.5 -> 8
}

TEST_F(JobFixture, OneTaskFollowsTheClipPercentage)
{
    OpenWithClips({ { 0, 10 } });
    job.StartCut();
    // 4'999'999 of 10'000'000 gives a clip percentage of 49, not 50, and with one task the total
    // equals it.
    Progress(0, 4'999'999, 10 * Sec, 3);
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 49);
    EXPECT_EQ(panel->LabelNum()->text(), "1 of 1");
    EXPECT_EQ(panel->LabelSpeed()->text(), "3FPS");
}

TEST_F(JobFixture, FinishedTextCountsFailedTasks)
{
    OpenWithClips({ { 0, 1 }, { 1, 2 }, { 2, 3 } });
    job.StartCut();
    // Reports are {index, succeeded, failed, message}; the two failed ones make FailedTasks 2 and
    // the "(2 Error)" text. The final −1 report clears the encoder once and switches the panel to
    // its finished layout. In that layout both button tags are 1 and the output and speed titles
    // are hidden.
    job.FFEncoderDoTerminate({ 0, false, true, "bad" });
    job.FFEncoderDoTerminate({ 1, true, false, {} });
    job.FFEncoderDoTerminate({ 2, false, true, "bad" });
    job.FFEncoderDoTerminate({ -1, false, false, {} });
    EXPECT_EQ(job.FailedTasks, 2);
    EXPECT_EQ(encoder.clears, 1);
    EXPECT_EQ(panel->ProgressBarTotal()->value(), 100);
    EXPECT_EQ(panel->LabelOutPut()->text(), "Task has been completed (2 Error)");
    EXPECT_EQ(panel->LabelOutPut()->pos(), QPoint(30, 72));
    EXPECT_TRUE(panel->LabelOutPutTitle()->isHidden());
    EXPECT_TRUE(panel->LabelSpeedTitle()->isHidden());
    EXPECT_TRUE(panel->LabelSpeed()->isHidden());
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Open folder");
    EXPECT_EQ(panel->BtnTaskCancel()->text(), "Ok");
    EXPECT_EQ(panel->PauseTag(), 1);
    EXPECT_EQ(panel->CancelTag(), 1);

    // Closing is refused until Ok dismisses the panel.
    EXPECT_FALSE(job.FormCloseQuery());
    EXPECT_TRUE(encoder.stops.isEmpty());
    // Ok hides the panel, clears Busy, detaches the encoder and stops it with true. The cancel
    // path below stops with false, which does not wait.
    job.BtnTaskCancelClick();
    EXPECT_FALSE(panel->PanelVisible());
    EXPECT_FALSE(job.Busy);
    EXPECT_TRUE(job.FormCloseQuery());
    EXPECT_TRUE(encoder.detached);
    EXPECT_EQ(encoder.stops, QList<bool>({ true }));
}

TEST_F(JobFixture, CleanFinishSaysCompleted)
{
    OpenWithClips({ { 0, 1 } });
    job.StartCut();
    job.FFEncoderDoTerminate({ 0, true, false, {} });
    job.FFEncoderDoTerminate({ -1, false, false, {} });
    EXPECT_EQ(panel->LabelOutPut()->text(), "Task has been completed");
}

TEST_F(JobFixture, OpenFolderShowsTheFirstOutput)
{
    OpenWithClips({ { 0, 1 } });
    job.StartCut();
    job.FFEncoderDoTerminate({ -1, false, false, {} });
    using Action = platform::FakeShell::Action;
    // In the finished state the pause button shows FirstOutputFile in the shell. Once that file is
    // gone it opens the folder instead, and once the folder is gone it does nothing.
    job.BtnTaskPauseClick();
    ASSERT_EQ(shell.Calls.size(), 1);
    EXPECT_EQ(shell.Calls[0].What, Action::ShowFile);
    EXPECT_EQ(shell.Calls[0].Target, folder + "movie_clip001.mp4");
    EXPECT_TRUE(panel->PanelVisible());
    QFile::remove(folder + "movie_clip001.mp4");
    job.BtnTaskPauseClick();
    ASSERT_EQ(shell.Calls.size(), 2);
    EXPECT_EQ(shell.Calls[1].What, Action::OpenFolder);
    EXPECT_EQ(shell.Calls[1].Target, folder);
    dir.remove();
    job.BtnTaskPauseClick();
    EXPECT_EQ(shell.Calls.size(), 2);
}

TEST_F(JobFixture, PauseTogglesAndCancelAnsweredNoContinues)
{
    OpenWithClips({ { 0, 1 } });
    job.StartCut();
    // While running, the pause button toggles the encoder and switches its text between Pause and
    // Resume.
    job.BtnTaskPauseClick();
    EXPECT_TRUE(encoder.paused);
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Resume");
    job.BtnTaskPauseClick();
    EXPECT_FALSE(encoder.paused);
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Pause");

    // Running: paused while asking, running again after No.
    bool pausedWhileAsking = false;
    boxes.OnShow = [&](const auto&) { pausedWhileAsking = encoder.paused; };
    // Cancel pauses the encoder while asking. On No it restores the earlier state, running or
    // paused, and leaves the panel and the encoder's work as they were.
    job.BtnTaskCancelClick();
    EXPECT_TRUE(pausedWhileAsking);
    EXPECT_FALSE(encoder.paused);
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Pause");
    EXPECT_EQ(boxes.Calls.last().Text, "Are you sure you want to cancel?");
    EXPECT_TRUE(panel->PanelVisible());

    // Paused: stays paused after No.
    job.BtnTaskPauseClick();
    job.BtnTaskCancelClick();
    EXPECT_TRUE(encoder.paused);
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Resume");
    EXPECT_TRUE(encoder.stops.isEmpty());
    EXPECT_FALSE(job.FormCloseQuery());

    // Yes stops without waiting and closes the panel; the final report still arrives.
    boxes.Answers = { true };
    job.BtnTaskCancelClick();
    EXPECT_EQ(encoder.stops, QList<bool>({ false }));
    EXPECT_FALSE(panel->PanelVisible());
    EXPECT_FALSE(job.Busy);
    EXPECT_FALSE(list.Busy());
    job.FFEncoderDoTerminate({ 0, false, false, {} });
    job.FFEncoderDoTerminate({ -1, false, false, {} });
    EXPECT_FALSE(panel->PanelVisible());
    EXPECT_EQ(encoder.clears, 1);
}

TEST_F(JobFixture, FinishWhileTheCancelQuestionIsOpen)
{
    OpenWithClips({ { 0, 1 } });
    job.StartCut();
    ASSERT_TRUE(panel->PanelVisible());
    // The last report arrives while the question is open; the buttons now
    // mean Open folder and Ok.
    boxes.OnShow = [&](const auto&) { encoder.Terminate({ -1, false, false, {} }); };
    boxes.Answers = { false };
    job.BtnTaskCancelClick();
    EXPECT_TRUE(shell.Calls.isEmpty()) << "No must not open the file manager";
    EXPECT_TRUE(panel->PanelVisible());
    EXPECT_EQ(panel->PauseTag(), 1);
    EXPECT_EQ(panel->BtnTaskPause()->text(), "Open folder");

    // Yes dismisses the finished panel without stopping anything.
    job.EndWork();
    job.StartCut();
    boxes.OnShow = [&](const auto&) { encoder.Terminate({ -1, false, false, {} }); };
    boxes.Answers = { true };
    job.BtnTaskCancelClick();
    EXPECT_FALSE(panel->PanelVisible());
    EXPECT_TRUE(encoder.stops.isEmpty());
}

// A failed encoder start shows the encoder's text in a Warning box captioned "Error", and the
// panel stays open.
TEST_F(JobFixture, StartFailureWarnsAndLeavesThePanelOpen)
{
    OpenWithClips({ { 0, 1 } });
    encoder.startResult = false;
    job.StartCut();
    ASSERT_EQ(boxes.Calls.size(), 1);
    EXPECT_EQ(boxes.Calls[0].Kind, platform::MessageKind::Warning);
    EXPECT_EQ(boxes.Calls[0].Caption, "Error");
    EXPECT_EQ(boxes.Calls[0].Text, "no start");
    EXPECT_TRUE(panel->PanelVisible());
}
