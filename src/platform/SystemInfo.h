// What the jobs ask of the machine: the number of logical processors (it
// decides the encoder's thread option). Jobs take an ISystemInfo so tests can
// pretend any count (tests/doubles/FakeSystemInfo.h).
#pragma once

namespace platform {

// The operating system's count of logical processors; at least 1.
int ProcessorCount();

class ISystemInfo {
public:
    virtual ~ISystemInfo() = default;
    virtual int ProcessorCount() const = 0;
};

class SystemInfo : public ISystemInfo {
public:
    int ProcessorCount() const override { return platform::ProcessorCount(); }
};

} // namespace platform
