#include "platform/SystemInfo.h"

#include <thread>

namespace platform {

int ProcessorCount()
{
    // All logical processors of the machine, not only those this process may
    // run on, as the system information reports them.
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : int(count);
}

} // namespace platform
