// A scripted preview player for the join editor's tests: records every call,
// keeps the paused state, and raises the player's events on demand.
#pragma once

#include "ui/join/PreviewPlayer.h"

#include <QStringList>

namespace joinui_test {

class FakePreviewPlayer : public join::IPreviewPlayer {
public:
    void SetEvents(Events e) override { events = std::move(e); }
    bool LibrariesLoaded() const override { return true; }
    bool LoadLibraries(const QString&) override { return true; }
    bool Open(const QString& fileName, QWidget*, bool startPaused) override
    {
        // Log entries read like "Open a.mp4" or "Seek 0 1500". Opening raises no FileOpen event;
        // the test calls Opened to deliver a duration.
        log << "Open " + fileName;
        file = fileName;
        paused = startPaused;
        return true;
    }
    void Close(bool release) override
    {
        log << (release ? "Close release" : "Close");
        file.clear();
        // Closing always leaves the player paused, with or without release.
        paused = true;
    }
    void Pause() override
    {
        log << "Pause";
        paused = true;
    }
    void TogglePause() override
    {
        log << "TogglePause";
        paused = !paused;
    }
    bool Paused() const override { return paused; }
    void Seek(int flags, std::int64_t position) override
    {
        log << QString("Seek %1 %2").arg(flags).arg(position);
    }
    void SetAudioVolume(int v) override { volume = v; }
    void SetMute(bool on) override { mute = on; }
    QString FileName() const override { return file; }
    std::int64_t FileSize() const override { return size; }

    // The player's reports.
    void Opened(std::int64_t duration)
    {
        // Each report reaches the editor only if the matching callback was passed to SetEvents;
        // otherwise it is silently dropped.
        if (events.FileOpen)
            events.FileOpen(duration);
    }
    void OpenFailed()
    {
        if (events.OpenFailed)
            events.OpenFailed();
    }
    void Position(std::int64_t pts, std::int64_t bytes)
    {
        if (events.Position2)
            events.Position2(pts, bytes);
    }
    void Ended()
    {
        // The end of playback is reported through the state callback as psEnd.
        if (events.State)
            events.State(media::psEnd);
    }

    Events events;
    QStringList log;
    QString file;
    bool paused = true;
    bool mute = false;
    int volume = -1;
    std::int64_t size = 0;
};

} // namespace joinui_test
