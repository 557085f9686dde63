// `snipwell-cli cut`: the cut job run headless. The same clip list model,
// task building and encoder as the cut editor; the options dialog is
// replaced by command-line options, the progress panel by lines on stderr.
//
//   snipwell-cli cut SOURCE --out DIR [--clip START-END]... [--recode | --smart]
//       [--format avi|flv|mkv|mov|mp4|mpg|wmv] [--video-codec NAME]
//       [--video-bitrate KBPS] [--frame-rate FPS] [--frame-size WxH]
//       [--audio-codec NAME] [--audio-bitrate KBPS] [--sample-rate HZ]
//       [--channels 1|2] [--suffix TEXT]
//
// Exit codes: 0 every clip written, 1 a clip failed, 2 usage or set-up error.
#pragma once

#include "cut/CutOutputSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

class QTextStream;

namespace cut {

struct CutCommandLine {
    QString Source;
    QString OutDir;
    // Clip bounds in microseconds, in the order given.
    QList<std::pair<std::int64_t, std::int64_t>> Clips;
    bool Recode = false;
    bool Smart = false; // exact start, copied after the first keyframe
    // Encoding options as given; empty means Auto.
    QString Format; // short name: "mp4"
    QString VideoCodec; // display name: "H.264"
    QString VideoBitrate;
    QString FrameRate;
    QString FrameSize;
    QString AudioCodec;
    QString AudioBitrate;
    QString SampleRate;
    QString Channels;
    std::optional<QString> Suffix;
};

QString CutCommandUsage();

// Seconds with decimals ("12.5") or HH:MM:SS(.mmm) to microseconds.
std::optional<std::int64_t> ParseTimeText(const QString& text);

// Parses the arguments after "cut"; returns an error text, empty on success.
QString ParseCutCommandLine(const QStringList& args, CutCommandLine& line);

// Fills the re-encoding settings for a source of the given size and frame
// rate: options left out are Auto, resolved as the encoding settings
// dialog's OK resolves them. Returns an error text, empty on success.
QString ResolveCutSettings(const CutCommandLine& line, int width, int height, int frameRate,
    CutOutputSettings& settings);

// Runs the whole command; output paths go to out, progress and errors to err.
int RunCutCommand(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace cut
