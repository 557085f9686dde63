// Helpers shared by the tests: where the fixtures are, and ffprobe as the
// oracle for what the media engine writes.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Readable names for QString parameters in test output.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace testsupport {

// Folder of the generated fixtures (tests/fixtures/make_fixtures.sh), no trailing separator.
QString fixturesDir();
// Full path of one generated fixture; fails the current test if it is missing.
QString fixture(const QString& name);
// Folder of the real-world sample files shared with the project.
QString sharedMediaDir();
// Full path of one shared sample; empty (and the caller should GTEST_SKIP) if absent.
QString sharedMedia(const QString& name);
// Root of the source tree.
QString sourceDir();

struct ProcessResult {
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs a program to completion (timeout in ms) and returns its output.
ProcessResult runProcess(const QString& program, const QStringList& args, int timeoutMs = 120000);

// ffprobe -show_format -show_streams as JSON; empty object when ffprobe fails.
QJsonObject ffprobe(const QString& file);
// The first stream of the given type ("video" or "audio") of an ffprobe result.
QJsonObject probeStream(const QJsonObject& probe, const QString& type);
// Container duration in seconds, or -1.
double probeDuration(const QJsonObject& probe);

} // namespace testsupport
