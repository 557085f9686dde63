/*
 * Finds the test inputs and runs outside programs for the tests. The fixture and shared-sample
 * folders come from an environment variable when it is set, and otherwise from a path compiled
 * into the build. runProcess wraps QProcess with a start timeout and a finish timeout. ffprobe
 * uses runProcess to turn a media file into JSON, which probeStream and probeDuration then read.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

namespace testsupport {

QString fixturesDir()
{
    const QString env = qEnvironmentVariable("SNIPWELL_FIXTURES");
    // An empty variable counts as unset, so the compiled-in folder is used.
    return env.isEmpty() ? QStringLiteral(SNIPWELL_FIXTURES_DIR) : env;
}

QString fixture(const QString& name)
{
    const QString path = fixturesDir() + QLatin1Char('/') + name;
    // EXPECT rather than ASSERT: the test is marked failed but keeps running and still gets the
    // path back.
    EXPECT_TRUE(QFileInfo::exists(path)) << "missing fixture " << path.toStdString();
    return path;
}

QString sharedMediaDir()
{
    const QString env = qEnvironmentVariable("SNIPWELL_SHARED_MEDIA");
    // cleanPath drops a trailing separator and doubled slashes before a name is appended.
    return QDir::cleanPath(env.isEmpty() ? QStringLiteral(SNIPWELL_SHARED_MEDIA_DIR) : env);
}

QString sharedMedia(const QString& name)
{
    const QString path = sharedMediaDir() + QLatin1Char('/') + name;
    return QFileInfo::exists(path) ? path : QString();
}

QString sourceDir() { return QStringLiteral(SNIPWELL_SOURCE_DIR); }

ProcessResult runProcess(const QString& program, const QStringList& args, int timeoutMs)
{
    ProcessResult r;
    QProcess p;
    p.start(program, args);
    // A program that cannot start within 10 seconds leaves exitCode at -1 and sets only err.
    if (!p.waitForStarted(10000)) {
        r.err = QStringLiteral("cannot start ") + program;
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        // After a timeout the process is killed and waited on, and out stays empty.
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out: ") + program;
        return r;
    }
    // A crash also reports -1, the same code as the failure paths above.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QJsonObject ffprobe(const QString& file)
{
    const ProcessResult r = runProcess(QStringLiteral("ffprobe"),
        {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", file});
    // Any nonzero code, including the -1 of a failed start, timeout or crash, gives an empty
    // object.
    if (r.exitCode != 0)
        return {};
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

QJsonObject probeStream(const QJsonObject& probe, const QString& type)
{
    // The first matching stream wins; a probe with no stream of that type gives an empty object.
    for (const QJsonValue& s : probe.value("streams").toArray())
        if (s.toObject().value("codec_type").toString() == type)
            return s.toObject();
    return {};
}

double probeDuration(const QJsonObject& probe)
{
    bool ok = false;
    const double d = probe.value("format").toObject().value("duration").toString().toDouble(&ok);
    return ok ? d : -1.0;
}

} // namespace testsupport
