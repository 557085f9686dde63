// What the cut model and the cut job ask of the preview on screen. The cut
// editor implements it over its player; tests and the command line use
// small stand-ins.
#pragma once

#include <cstdint>

namespace cut {

class IPreview {
public:
    virtual ~IPreview() = default;
    // Pauses playback if it is playing.
    virtual void PausePreview() = 0;
    // Current position in the source's unit: microseconds, or the byte offset
    // of the frame on screen when the source is cut by bytes.
    virtual std::int64_t CurrentValue() const = 0;
    // Moves the preview to a value (same unit as CurrentValue).
    virtual void LocateTo(std::int64_t value) = 0;
    // Closes the source; the editor returns to its state without a source.
    virtual void CloseSource() = 0;
};

} // namespace cut
