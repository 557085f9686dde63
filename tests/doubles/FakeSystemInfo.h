// Test double of ISystemInfo with a chosen processor count.
#pragma once

#include "platform/SystemInfo.h"

namespace platform {

class FakeSystemInfo : public ISystemInfo {
public:
    explicit FakeSystemInfo(int processors = 1)
        : Processors(processors)
    {
    }
    int ProcessorCount() const override { return Processors; }

    int Processors;
};

} // namespace platform
