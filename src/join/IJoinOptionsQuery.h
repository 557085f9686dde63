// The options step of the join job and what it hands back. The join editor
// answers it with the join options dialog (ui/join/TJoinOptionsQuery.h), the
// command line with its own options.
#pragma once

#include <QString>

namespace join {

// What the options step returns to the join job: encoder names and values as
// texts, ready for the option string.
struct JoinOutput {
    QString Folder;        // ends in a separator
    QString Name;          // with the format's extension
    QString VideoEncoder;  // e.g. libx264
    QString VideoBitrate;  // kbit/s
    QString FrameRate;
    QString FrameSize;     // "WxH", empty when it equals the first entry's size
    QString AudioEncoder;
    QString AudioBitrate;  // kbit/s
    QString SampleRate;    // Hz
    QString Channels;      // "1" or "2"
};

// The checks of OK for an output folder and a name without extension:
// both trimmed, a separator added to the folder; returns the message to
// show (MS_PathNotExist, MS_NameNull, MS_FileExists with the path), or an
// empty text when folder + name + extension names no existing file. The
// folder comes back trimmed even when it fails.
QString CheckJoinTarget(QString& folder, QString& name, const QString& extension);

// The options step of the join job.
class IJoinOptionsQuery {
public:
    virtual ~IJoinOptionsQuery() = default;
    // Shows the options for a first entry of w x h at r frames/s with the
    // suggested folder and name (without extension). True when confirmed:
    // folder and name (now with extension) and out are set; false leaves
    // them as passed.
    virtual bool ShowJoinOptions(int w, int h, int r, QString& folder, QString& name, JoinOutput& out) = 0;
};

} // namespace join
