// What the cut options dialog hands to the cut job.
#pragma once

#include <QString>

namespace cut {

struct CutOutputSettings {
    bool FastCut = true;
    // Smart cut (FastCut false): exact start, re-encoded up to the first
    // keyframe and copied after it, in the source's container.
    bool SmartCut = false;
    // Always ends in a separator.
    QString OutputFolder;
    // Re-encoding only; passed into the option strings as they are.
    QString Extension; // with its point, ".mp4"
    QString VideoEncoder; // "libx264"
    QString VideoBitrate; // kbit/s
    QString FrameRate;
    QString FrameSize; // "640x480", empty when the source's own size
    QString AudioEncoder;
    QString AudioBitrate; // kbit/s
    QString SampleRate; // Hz
    QString Channels; // "1" or "2"
};

// The dialog the job asks; TFrmFastCutQuery in the editor, fixed answers on
// the command line.
class ICutOptionsDialog {
public:
    virtual ~ICutOptionsDialog() = default;
    // True when confirmed; folder is the folder to start from and the one confirmed.
    virtual bool ShowCutOptions(const QString& formatName, int frameWidth, int frameHeight, int frameRate,
        QString& outputFolder, CutOutputSettings& settings)
        = 0;
};

} // namespace cut
