#pragma once
#include "Kernel/agent/agent_signal.h"
#include "Kernel/core/session_handle.h"

#include <memory>

namespace nalo::kernel::agent {

// The life of one agent thread, for the call that rang the agent: load the agent's
// script (end silently when it cannot be read: the call rings on), answer, step the
// script, hang up at its end (the transfer call that the script placed as well). It
// ends early, without hanging up, when the call is gone or the kernel stops its agents.
void runAgent(SessionHandle agent, int callId, const std::shared_ptr<AgentSignal>& signal);

} // namespace nalo::kernel::agent
