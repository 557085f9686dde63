// The join editor's preview player behind a small interface, so the window's
// preview logic runs in tests without decoding anything. The program uses
// TFFPreviewPlayer over the media engine's player; tests pass a scripted one.
#pragma once

#include "media/TFFPlayer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace join {

class IPreviewPlayer {
public:
    // The player's reports, raised on the user-interface thread. An empty
    // function is not called.
    struct Events {
        std::function<void(std::int64_t duration)> FileOpen;
        std::function<void()> OpenFailed;
        std::function<void(std::int64_t pts, std::int64_t bytes)> Position2;
        std::function<void(media::TPlayState state)> State;
    };

    virtual ~IPreviewPlayer() = default;
    virtual void SetEvents(Events events) = 0;
    virtual bool LibrariesLoaded() const = 0;
    virtual bool LoadLibraries(const QString& folder) = 0;
    virtual bool Open(const QString& fileName, QWidget* panel, bool paused) = 0;
    virtual void Close(bool release) = 0;
    virtual void Pause() = 0;
    virtual void TogglePause() = 0;
    virtual bool Paused() const = 0;
    // flags: media::sfExact (a time in microseconds) or media::sfByte (a byte offset).
    virtual void Seek(int flags, std::int64_t position) = 0;
    virtual void SetAudioVolume(int volume) = 0;
    virtual void SetMute(bool on) = 0;
    virtual QString FileName() const = 0;
    // Size in bytes of the open file as its decoder reports it; 0 when unknown.
    virtual std::int64_t FileSize() const = 0;
};

class TFFPreviewPlayer : public IPreviewPlayer {
public:
    // Sound and pictures go where media::InstallDesktopPlayerOutputs() sent them.
    TFFPreviewPlayer();
    ~TFFPreviewPlayer() override;

    void SetEvents(Events events) override;
    bool LibrariesLoaded() const override;
    bool LoadLibraries(const QString& folder) override;
    bool Open(const QString& fileName, QWidget* panel, bool paused) override;
    void Close(bool release) override;
    void Pause() override;
    void TogglePause() override;
    bool Paused() const override;
    void Seek(int flags, std::int64_t position) override;
    void SetAudioVolume(int volume) override;
    void SetMute(bool on) override;
    QString FileName() const override;
    std::int64_t FileSize() const override;

    media::TFFPlayer& Player() { return *player_; }

private:
    std::unique_ptr<media::TFFPlayer> player_;
    Events events_;
};

} // namespace join
