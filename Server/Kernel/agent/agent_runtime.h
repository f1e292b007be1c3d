#pragma once
#include "Kernel/core/session_handle.h"

#include <cstddef>

// The agent threads: one per ring of an agent session, at most [Agent] MaxRunning of
// SeverInfo.ini (default 256) at once. Called on the loop thread.
namespace nalo::kernel::agent {

// Starts the agent's script for the call that rings it. Beyond the bound the ring is
// treated as if the agent had no script (the call rings on until its time-out), and
// event 0x51 says so.
void startAgent(SessionHandle agent, int callId);

// Pause and stop: tells every agent thread to stop, releases its waits (for the loop
// included) and waits until all have ended, so that none outlives the sessions and
// calls that the kernel frees next.
void stopAgents();

// Start and continue: agent threads may run again.
void allowAgents();

// The agent threads that have not ended yet.
std::size_t runningAgents();

} // namespace nalo::kernel::agent
