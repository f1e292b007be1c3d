#include "Kernel/agent/agent_thread.h"

#include "Kernel/agent/agent_kernel.h"
#include "Kernel/agent/agent_script.h"
#include "Kernel/agent/step_budget.h"

#include <cstdio>

namespace nalo::kernel::agent {
namespace {

// Steps the script until it ends, quits or fails, or its call is gone.
void stepScript(AgentScript& script, AgentSignal& signal) {
    StepBudget budget(StepBudget::Clock::now());
    while (!signal.ownCallGone()) {
        signal.checkStop();
        if (!script.Step()) return;
        if (const auto rest = budget.afterStatement(StepBudget::Clock::now()))
            signal.sleepFor(*rest);
    }
}

} // namespace

void runAgent(SessionHandle agent, int callId, const std::shared_ptr<AgentSignal>& signal) {
    try {
        std::optional<AgentFiles> files = onKernel([&] { return agentFiles(agent, callId); });
        if (!files || files->scriptPath.empty()) return;
        AgentScript script(agent, callId, *files, signal);
        if (!script.Load(files->scriptPath)) return;
        if (!onKernel([&] { return answerForAgent(agent, callId, signal); })) return;
        stepScript(script, *signal);
        signal->checkStop();
        // A transfer call that still holds the agent ends with it.
        onKernel([&] {
            if (script.transferCall() != 0) hangUpForAgent(agent, script.transferCall());
            hangUpForAgent(agent, callId);
        });
    } catch (const AgentStopped&) {
        // The kernel drops the sessions and calls itself.
    } catch (const std::exception& error) {
        std::fprintf(stderr, "agent thread for call %d: %s\n", callId, error.what());
    }
}

} // namespace nalo::kernel::agent
