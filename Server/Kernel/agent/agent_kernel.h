#pragma once
#include "Kernel/agent/agent_signal.h"
#include "Kernel/core/dispatcher.h"
#include "Platform/message_loop.h"
#include "Store/busy_policy.h"

#include <algorithm>
#include <chrono>
#include <optional>

// How an agent thread works on the kernel's state: it never touches a session, a call or
// the tables itself, but hands each piece of work to the loop thread and waits for its
// result. When the kernel stops its agents, the waits end with AgentStopped.
namespace nalo::kernel::agent {

// The agent threads' calls on the loop, which a stop releases together.
platform::CallGroup& agentCallGroup();

template <class Job>
auto onKernel(Job job) {
    try {
        return platform::MessageLoop::instance().call(agentCallGroup(), std::move(job));
    } catch (const platform::CallAbandoned&) {
        throw AgentStopped();
    }
}

// For work that needs files another process may hold (placing a call, leaving a
// message), done as the commands do it: when the job meets a held file before it has
// changed anything, it runs again after a pause that grows from 1 ms to 300 ms, for up
// to 3 s; the last try gives `failed` instead of waiting. The pauses watch the stop.
template <class Result, class Job>
Result onKernelWaitingForFiles(AgentSignal& signal, Result failed, Job job) {
    using namespace std::chrono_literals;
    const auto started = std::chrono::steady_clock::now();
    auto pause = 1ms;
    for (;;) {
        const bool lastTry = std::chrono::steady_clock::now() - started >= 3s;
        const std::optional<Result> result = onKernel([&]() -> std::optional<Result> {
            store::WhenBusyScope mode(lastTry ? store::WhenBusy::fail : store::WhenBusy::park);
            // Until its first line is sent, the work may still be run again (as a command).
            struct MayRunAgain {
                MayRunAgain() { commandMayRunAgain = true; }
                ~MayRunAgain() { commandMayRunAgain = false; }
            } mayRunAgain;
            try {
                return job();
            } catch (const store::FileBusy&) {
                return std::nullopt;
            } catch (const store::Unavailable&) {
                return failed;
            }
        });
        if (result) return *result;
        signal.sleepFor(pause);
        pause = std::min<std::chrono::milliseconds>(pause * 2, 300ms);
    }
}

} // namespace nalo::kernel::agent
