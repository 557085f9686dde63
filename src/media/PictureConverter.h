// Turns the player's decoded pictures into what the panel paints: RGB32,
// upright, already at the size it is drawn at, so the GUI thread only copies
// it. The picture buffers are reused: a QImage hands its buffer back to the
// converter's pool when its last copy is dropped, on whatever thread that is.
#pragma once

#include "media/FFmpegPtr.h"
#include "media/Upright.h"

#include <QImage>
#include <QSize>
#include <memory>

namespace media {

class PictureConverter {
public:
    PictureConverter();
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // The size a picture of the given upright size is drawn at in a panel of
    // panel size (device pixels): fitted with its aspect kept, rounded as
    // QSize::scaled rounds. An empty panel keeps the picture's own size.
    static QSize fittedSize(QSize picture, QSize panel);

    // f converted to RGB32, turned upright and scaled to size (upright); a
    // null image on failure.
    QImage convert(const AVFrame* f, const Upright& upright, QSize size);

    struct Pool;  // in the .cpp

private:
    std::shared_ptr<Pool> pool_;
    SwsPtr sws_;
    // Unturned picture before a 90/270 turn, reused.
    std::unique_ptr<uint32_t[]> turn_;
    size_t turnSize_ = 0;
};

} // namespace media
