// snipwell-cli join and probe: refusals with the system's own texts, and a
// real join of generated clips checked with ffprobe and by decoding.
#include "cli/JoinCommand.h"
#include "support/TestSupport.h"
#include "ui/join/TFrmFastJoinQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

using testsupport::fixture;

namespace {

// Exit code plus everything written to standard output and error; the code stays -1 until a run
// fills it in.
struct CliRun {
    int code = -1;
    QString out, err;
};

// Runs the join command in-process, with text streams writing straight into the result's strings,
// so refusals can be checked without starting a program.
CliRun RunJoin(const QStringList& args)
{
    CliRun r;
    QTextStream out(&r.out), err(&r.err);
    r.code = join::RunJoinCommand(args, out, err);
    return r;
}

// The built command-line program is expected beside the test executable; the tests that need it
// run it as a separate process.
QString Cli()
{
    return QCoreApplication::applicationDirPath() + "/snipwell-cli";
}

// One decoded video frame at t seconds as 8-bit gray, or empty.
QByteArray GrayFrameAt(const QString& file, double t, const QString& scratch)
{
    // The old frame file is removed first, so a run that writes nothing cannot hand back the
    // previous call's frame. As raw 8-bit gray, a 640x480 frame is 307200 bytes, one per pixel,
    // and pixel (row, column) sits at row * 640 + column.
    const QString raw = scratch + "/frame.gray";
    QFile::remove(raw);
    const auto r = testsupport::runProcess("ffmpeg", {"-v", "error", "-ss", QString::number(t), "-i", file,
        "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", raw});
    QFile f(raw);
    if (r.exitCode != 0 || !f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Time of the first audio sample louder than a threshold after from seconds.
double AudioOnsetAfter(const QString& file, double from, const QString& scratch)
{
    const QString raw = scratch + "/audio.s16";
    // Decodes at most one second from the seek point as mono, 8000 Hz, signed 16-bit little-endian
    // samples. Sample i therefore lies i / 8000 s after from.
    const auto r = testsupport::runProcess("ffmpeg", {"-v", "error", "-ss", QString::number(from), "-i", file,
        "-t", "1", "-vn", "-ac", "1", "-ar", "8000", "-f", "s16le", raw});
    QFile f(raw);
    if (r.exitCode != 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pcm = f.readAll();
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    // The sample count is half the byte count. The threshold of 8000 is about a quarter of full
    // scale. The result is -1 if decoding fails or nothing is that loud.
    for (int i = 0; i < pcm.size() / 2; ++i)
        if (std::abs(int(s[i])) > 8000)
            return from + i / 8000.0;
    return -1;
}

} // namespace

// Every refusal exits with code 2 and explains itself on standard error.
TEST(JoinCommand, Refusals)
{
    QTemporaryDir dir;
    const QString a = fixture("join_white_640x480_25fps_2s.mp4");
    const QString b = fixture("join_sync_1280x720_30fps_2s.mkv");

    // A single input is refused before the missing second file or the encoding options are
    // considered.
    CliRun r = RunJoin({a, "--out", dir.path()});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("Two or more videos are required.")) << r.err.toStdString();

    r = RunJoin({a, b});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("--out")) << r.err.toStdString();

    r = RunJoin({a, b, "--out", dir.path() + "/missing"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("Output folder does not exist.")) << r.err.toStdString();

    // A codec that is not offered is refused, and its name appears in the message.
    r = RunJoin({a, b, "--out", dir.path(), "--video-codec", "VP9"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("VP9")) << r.err.toStdString();

    // Frame sizes use a lowercase x, so 640X480 is refused.
    r = RunJoin({a, b, "--out", dir.path(), "--frame-size", "640X480"});
    EXPECT_EQ(r.code, 2);

    r = RunJoin({a, b, "--out", dir.path(), "--bogus"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("Unknown option --bogus")) << r.err.toStdString();

    // Every file that cannot be opened is named, one per line.
    const QString junk = fixture("not_media.mp4");
    const QString gone = dir.path() + "/gone.mp4";
    r = RunJoin({a, junk, gone, "--out", dir.path()});
    EXPECT_EQ(r.code, 2);
    // The unopenable files are reported after an Error: line, one path per line, in argument
    // order. Both the non-media file and the absent one count.
    EXPECT_TRUE(r.err.contains("Error:\n" + junk + "\n" + gone)) << r.err.toStdString();

    // An existing output is never overwritten.
    QFile taken(dir.path() + "/taken.mp4");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("keep");
    taken.close();
    // With --name taken, the output becomes taken.mp4 in the --out folder, because the default
    // format adds .mp4.
    r = RunJoin({a, b, "--out", dir.path(), "--name", "taken"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(dir.path() + "/taken.mp4\n\r The file already exists, please rename."))
        << r.err.toStdString();
    // The refusal must leave the existing file's bytes untouched.
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("keep"));
}

// The suggested name of a first file whose name takes 250 bytes leaves
// room for the addition and the extension.
TEST(JoinCommand, LongFirstNamesAreJoined)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("out");
    const QString out = dir.path() + "/out";
    const QString second = fixture("join_white_640x480_25fps_2s.mp4");
    // Both stems plus .mp4 come to 250 UTF-8 bytes. The first is 246 single-byte characters. The
    // second is 27 repeats of three 3-byte characters (243 bytes) plus abc.
    const QStringList stems = { QString(246, QLatin1Char('j')), QString::fromUtf8("长视频").repeated(27) + "abc" };
    for (const QString& stem : stems) {
        const QString first = dir.path() + "/" + stem + ".mp4";
        ASSERT_EQ(QFileInfo(first).fileName().toUtf8().size(), 250);
        ASSERT_TRUE(QFile::copy(second, first));
        const auto r = testsupport::runProcess(Cli(), {"join", first, second, "--out", out, "--frame-size", "160x120"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // On success the program prints the output path on standard output. The name must end in
        // _join.mp4, fit in 255 bytes, and keep a leading part of the stem.
        const QString name = QFileInfo(r.out.trimmed()).fileName();
        EXPECT_TRUE(name.endsWith("_join.mp4")) << name.toStdString();
        EXPECT_LE(name.toUtf8().size(), 255);
        // Removing _join.mp4 leaves the part of the stem that was kept. Comparing QStrings means a
        // cut inside a multibyte character would not match.
        EXPECT_TRUE(stem.startsWith(name.chopped(QString("_join.mp4").size())));
        // Two 2-second inputs give about 4 seconds; the small frame size only sets the encode
        // size.
        EXPECT_NEAR(testsupport::probeDuration(testsupport::ffprobe(r.out.trimmed())), 4.0, 0.2);
    }
}

// The probe text is eight key=value lines in a fixed order: format, duration_us, size_bytes,
// width, height, frame_rate, audio_channels, audio_sample_rate.
TEST(JoinCommand, ProbeKeys)
{
    QString text, error;
    ASSERT_TRUE(join::ProbeFileText(fixture("join_sync_1280x720_30fps_2s.mkv"), text, error)) << error.toStdString();
    const QStringList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 8) << text.toStdString();
    EXPECT_EQ(lines[0], "format=matroska,webm");
    // A 2-second clip gives a duration of roughly 2,0xx,xxx microseconds, hence the prefix check.
    EXPECT_TRUE(lines[1].startsWith("duration_us=20")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "size_bytes=" + QString::number(QFileInfo(fixture("join_sync_1280x720_30fps_2s.mkv")).size()));
    EXPECT_EQ(lines.mid(3), (QStringList{"width=1280", "height=720", "frame_rate=30", "audio_channels=1",
                                "audio_sample_rate=48000"}));

    // A raw H.264 stream has no known duration, so the duration is -1. Having no audio gives zero
    // channels and a zero sample rate.
    ASSERT_TRUE(join::ProbeFileText(fixture("h264_raw_320x240_25fps_2s.h264"), text, error));
    EXPECT_TRUE(text.contains("duration_us=-1\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("audio_channels=0\naudio_sample_rate=0")) << text.toStdString();

    EXPECT_FALSE(join::ProbeFileText(fixture("not_media.mp4"), text, error));
    EXPECT_FALSE(error.isEmpty());

    // Through the program: the command is registered and prints the same lines.
    const auto r = testsupport::runProcess(Cli(), {"probe", fixture("audio_only_2s.mp3")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With no video stream, width and height are -1 and the frame rate is 0. Running probe without
    // a file exits with code 2.
    EXPECT_TRUE(r.out.contains("width=-1\nheight=-1\nframe_rate=0\naudio_channels=")) << r.out.toStdString();
    EXPECT_EQ(testsupport::runProcess(Cli(), {"probe"}).exitCode, 2);
}

TEST(JoinCommand, RealJoinOfThreeClips)
{
    QTemporaryDir dir;
    const QString white = fixture("join_white_640x480_25fps_2s.mp4");
    const QString sync = fixture("join_sync_1280x720_30fps_2s.mkv");
    const QString portrait = fixture("join_white_portrait_360x640_25fps_2s_noaudio.mp4");
    // Three inputs of different sizes and rates, with the last one silent. Without --name, the
    // output is named after the first file's stem plus _join.mp4.
    const auto r = testsupport::runProcess(Cli(), {"join", white, sync, portrait, "--out", dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString output = dir.path() + "/join_white_640x480_25fps_2s_join.mp4";
    EXPECT_EQ(r.out.trimmed(), output);

    const QJsonObject probe = testsupport::ffprobe(output);
    const QJsonObject video = testsupport::probeStream(probe, "video");
    const QJsonObject audio = testsupport::probeStream(probe, "audio");
    // The output has H.264 video in yuv420p at the first entry's size, and MP3 audio at 44100 Hz
    // stereo, whatever the inputs carried.
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("width").toInt(), 640) << "the first entry's size";
    EXPECT_EQ(video.value("height").toInt(), 480);
    EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
    EXPECT_EQ(audio.value("codec_name").toString(), "mp3");
    EXPECT_EQ(audio.value("sample_rate").toString(), "44100");
    EXPECT_EQ(audio.value("channels").toInt(), 2);
    // The sum of the three, within a frame per input.
    EXPECT_NEAR(testsupport::probeDuration(probe), 6.0, 3 * 0.04 + 0.05);

    // The 1280x720 clip is scaled down whole; its flash lies at 2 + 1.0 s.
    const QByteArray dark = GrayFrameAt(output, 2.5, dir.path());
    const QByteArray flash = GrayFrameAt(output, 3.1, dir.path());
    ASSERT_EQ(flash.size(), 640 * 480);
    ASSERT_EQ(dark.size(), 640 * 480);
    // Index 240 * 640 + 320 is the centre pixel. At 2.5 s the second clip is still dark, and at
    // 3.1 s its flash is lit.
    EXPECT_LT(quint8(dark[240 * 640 + 320]), 40);
    EXPECT_GT(quint8(flash[240 * 640 + 320]), 200);
    // The beep starts with the flash.
    const double onset = AudioOnsetAfter(output, 2.6, dir.path());
    EXPECT_NEAR(onset, 3.0, 0.06);

    // The portrait clip stands in the middle with black bars at the sides.
    const QByteArray portraitFrame = GrayFrameAt(output, 5.0, dir.path());
    ASSERT_EQ(portraitFrame.size(), 640 * 480);
    // Fitted to 480 rows, the 360x640 clip is 270 columns wide, which leaves about 185 black
    // columns on each side. Columns 20 and 620 fall in those bars, and column 320 falls in the
    // white picture.
    EXPECT_LT(quint8(portraitFrame[240 * 640 + 20]), 40) << "padding is black";
    EXPECT_LT(quint8(portraitFrame[240 * 640 + 620]), 40);
    EXPECT_GT(quint8(portraitFrame[240 * 640 + 320]), 200);
}

// The first clip's odd size (641x361) becomes the joined size the encoder
// takes: the even one below, with both clips in full.
TEST(JoinCommand, AnOddFirstSizeIsRoundedToOneTheEncoderTakes)
{
    QTemporaryDir dir;
    const QString odd = fixture("enc_odd_641x361_25fps_1s.mkv");
    // Joining the one-second odd-sized clip with itself gives about 2 seconds at 640x360, one
    // below each odd dimension. The final ffmpeg run decodes the whole output to the null muxer
    // and must succeed.
    const auto r = testsupport::runProcess(Cli(), {"join", odd, odd, "--out", dir.path(), "--name", "odd"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString output = dir.path() + "/odd.mp4";
    const QJsonObject probe = testsupport::ffprobe(output);
    const QJsonObject video = testsupport::probeStream(probe, "video");
    EXPECT_EQ(video.value("width").toInt(), 640);
    EXPECT_EQ(video.value("height").toInt(), 360);
    EXPECT_NEAR(testsupport::probeDuration(probe), 2.0, 0.1);
    EXPECT_EQ(testsupport::runProcess("ffmpeg", {"-v", "error", "-i", output, "-f", "null", "-"}).exitCode, 0);
}

TEST(JoinCommand, EncodingOptionsResolveLikeTheSettingsDialog)
{
    struct Case {
        QStringList args;
        QString extension, video, bitrate, rate, size, audio, channels;
    };
    // The source is 1280x720 at 30 fps, so the automatic bitrate hits its 3000 cap unless a
    // smaller size is asked for, as 640x360 gives 1195. An explicit --video-bitrate wins. Asking
    // for the source's own size leaves FrameSize empty.
    const Case cases[] = {
        {{}, ".mp4", "libx264", "3000", "30", "", "libmp3lame", "2"},
        {{"--format", "avi"}, ".avi", "libxvid", "3000", "30", "", "libmp3lame", "2"},
        {{"--format", "mpg"}, ".mpeg", "mpeg1video", "3000", "30", "", "ac3", "2"},
        {{"--format", "mkv", "--video-codec", "XviD", "--frame-size", "640x360", "--channels", "1"}, ".mkv",
            "libxvid", "1195", "30", "640x360", "libmp3lame", "1"},
        {{"--frame-size", "1280x720", "--frame-rate", "15", "--video-bitrate", "800"}, ".mp4", "libx264", "800",
            "15", "", "libmp3lame", "2"},
    };
    for (const Case& c : cases) {
        join::JoinCommandLine line;
        // Positional arguments become Files in order; the options may follow them.
        ASSERT_EQ(join::ParseJoinCommandLine(QStringList{"a.mp4", "b.mp4", "--out", "/tmp"} + c.args, line), "")
            << c.args.join(' ').toStdString();
        EXPECT_EQ(line.Files, (QStringList{"a.mp4", "b.mp4"}));
        join::JoinOutput out;
        QString extension;
        ASSERT_EQ(join::ResolveJoinSettings(line, 1280, 720, 30, out, extension), "");
        const QString got = QStringList{extension, out.VideoEncoder, out.VideoBitrate, out.FrameRate, out.FrameSize,
            out.AudioEncoder, out.Channels}.join('|');
        const QString want = QStringList{c.extension, c.video, c.bitrate, c.rate, c.size, c.audio, c.channels}.join('|');
        EXPECT_EQ(got, want) << c.args.join(' ').toStdString();
    }
    join::JoinCommandLine line;
    // Refused: a slash in --name, three channels, and --format with no value after it.
    EXPECT_NE(join::ParseJoinCommandLine({"a", "b", "--out", "/tmp", "--name", "x/y"}, line), "");
    EXPECT_NE(join::ParseJoinCommandLine({"a", "b", "--out", "/tmp", "--channels", "3"}, line), "");
    EXPECT_NE(join::ParseJoinCommandLine({"a", "b", "--out", "/tmp", "--format"}, line), "");
}
