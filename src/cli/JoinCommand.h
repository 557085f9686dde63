// `snipwell-cli join` and `snipwell-cli probe`: the join job run headless,
// and what the join list knows of a file. The same list model, joiner, task
// building and encoder as the join editor; the options dialog is replaced by
// command-line options, the progress panel by lines on stderr.
//
//   snipwell-cli join FILE FILE... --out DIR [--name NAME]
//       [--format avi|flv|mkv|mov|mp4|mpg|wmv] [--video-codec NAME]
//       [--video-bitrate KBPS] [--frame-rate FPS] [--frame-size WxH]
//       [--audio-codec NAME] [--audio-bitrate KBPS] [--sample-rate HZ]
//       [--channels 1|2]
//   snipwell-cli probe FILE
//
// Exit codes: 0 written, 1 the join failed, 2 usage or set-up error.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace join {

struct JoinOutput;

struct JoinCommandLine {
    QStringList Files;
    QString OutDir;
    std::optional<QString> Name;   // without extension
    // Encoding options as given ("--format" "mkv" ...); left out means Auto.
    QStringList EncodingArgs;
};

QString JoinCommandUsage();
// Parses the arguments after "join"; an error text, empty on success.
QString ParseJoinCommandLine(const QStringList& args, JoinCommandLine& line);
// The encoding choices for a first entry of w x h at r frames/s, resolved as
// the encoding settings dialog's OK resolves Auto; an error text, empty on success.
QString ResolveJoinSettings(const JoinCommandLine& line, int w, int h, int r, JoinOutput& out, QString& extension);
int RunJoinCommand(const QStringList& args, QTextStream& out, QTextStream& err);

// "key=value" lines of what the join list knows of a file; false with error.
bool ProbeFileText(const QString& file, QString& text, QString& error);
int RunProbeCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace join
