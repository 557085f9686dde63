/*
 * Adapts media::TFFPlayer to IPreviewPlayer. Most methods forward straight to the owned player,
 * and the constructor routes four of its signals into the Events set last given to SetEvents. Each
 * lambda reads events_ when the signal arrives, so replacing or clearing the set takes effect
 * without reconnecting.
 */
#include "ui/join/PreviewPlayer.h"

namespace join {

TFFPreviewPlayer::TFFPreviewPlayer()
    : player_(std::make_unique<media::TFFPlayer>())
{
    player_->setObjectName(QStringLiteral("FFPlayer"));
    // The events go through events_, so detaching is replacing them.
    QObject::connect(player_.get(), &media::TFFPlayer::OnFileOpen, player_.get(),
        [this](int64_t duration, int, int, int, int) {
            if (events_.FileOpen)
                events_.FileOpen(duration);
        });
    QObject::connect(player_.get(), &media::TFFPlayer::OnOpenFailed, player_.get(), [this] {
        if (events_.OpenFailed)
            events_.OpenFailed();
    });
    QObject::connect(player_.get(), &media::TFFPlayer::OnPosition2, player_.get(), [this](int64_t pts, int64_t bytes) {
        if (events_.Position2)
            events_.Position2(pts, bytes);
    });
    QObject::connect(player_.get(), &media::TFFPlayer::OnState, player_.get(), [this](media::TPlayState state) {
        if (events_.State)
            events_.State(state);
    });
}

TFFPreviewPlayer::~TFFPreviewPlayer()
{
    // Events are cleared before Close(true), so reports raised while closing are not forwarded to
    // the owner.
    events_ = {};
    player_->Close(true);
}

void TFFPreviewPlayer::SetEvents(Events events)
{
    events_ = std::move(events);
}

bool TFFPreviewPlayer::LibrariesLoaded() const
{
    return player_->LibrariesLoaded();
}

bool TFFPreviewPlayer::LoadLibraries(const QString& folder)
{
    return player_->LoadLibraries(folder);
}

bool TFFPreviewPlayer::Open(const QString& fileName, QWidget* panel, bool paused)
{
    return player_->Open(fileName, panel, paused);
}

void TFFPreviewPlayer::Close(bool release)
{
    player_->Close(release);
}

void TFFPreviewPlayer::Pause()
{
    player_->Pause();
}

void TFFPreviewPlayer::TogglePause()
{
    player_->TogglePause();
}

bool TFFPreviewPlayer::Paused() const
{
    return player_->Paused();
}

void TFFPreviewPlayer::Seek(int flags, std::int64_t position)
{
    player_->Seek(flags, position);
}

void TFFPreviewPlayer::SetAudioVolume(int volume)
{
    player_->SetAudioVolume(volume);
}

void TFFPreviewPlayer::SetMute(bool on)
{
    player_->SetMute(on);
}

QString TFFPreviewPlayer::FileName() const
{
    return player_->FileName();
}

std::int64_t TFFPreviewPlayer::FileSize() const
{
    const std::int64_t size = player_->Decoder().FileSize();
    // Zero and negative sizes from the decoder both come back as 0.
    return size > 0 ? size : 0;
}

} // namespace join
