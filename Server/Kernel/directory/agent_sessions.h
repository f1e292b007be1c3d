#pragma once
#include <cstdint>

namespace nalo::kernel {

// Agents are always on line: each agent listed in Agent/AgentInfo.ini without a
// logged-in session gets a permanent session of its own, and the agents marked
// `HelperAgent` are listed to every user.
void startAgentSessions();

// The job at the end of every tick: reloads the agents when the agent list changed.
void reloadAgentsWhenListChanged(std::uint32_t tick);

} // namespace nalo::kernel
