/*
 * Holds the single process-wide PlayerOutputs that players fall back to.
 */
#include "media/PlayerOutputs.h"

namespace media {

PlayerOutputs& DefaultPlayerOutputs()
{
    // Built on the first call with both members empty, meaning no device and no renderer.
    static PlayerOutputs outputs;
    return outputs;
}

} // namespace media
