#pragma once
#include <cstdint>

namespace nalo::kernel {

// The jobs of the 5-second tick, in the order in which they run.
enum class TickJob : int {
    IdleSweep,
    CallTimeouts,
    ServiceEndWarnings,
    HourlyExpiry,
    ChatLogCleanup,
    TrafficLog,
    AgentListReload,
    ConnectionKeyExpiry,
    LoginFailureExpiry,
    Count,
};

using TickJobFunction = void (*)(std::uint32_t tick);

} // namespace nalo::kernel
