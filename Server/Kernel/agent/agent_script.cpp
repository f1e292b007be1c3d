/*
 * Connects a script engine's hooks for an agent in a call to the kernel: reads and changes of
 * calls run inside onKernel, while waits run on the shared AgentSignal outside it, where a stop
 * throws AgentStopped. After Transfer places a call, currentCall prefers it over the own call, so
 * chat follows the transfer. awaitTransfer looks again at each signalled change or every 200 ms.
 */
#include "Kernel/agent/agent_script.h"

#include "Kernel/agent/agent_kernel.h"
#include "Kernel/core/work_space.h"
#include "Platform/clock.h"
#include "Store/profile_store.h"

namespace nalo::kernel::agent {
namespace {

// How often a transfer looks again when no change of its calls woke it.
constexpr auto kTransferLook = std::chrono::milliseconds(200);

} // namespace

AgentScript::AgentScript(SessionHandle agent, int ownCallId, AgentFiles files, std::shared_ptr<AgentSignal> signal)
    : agent_(agent), files_(std::move(files)), signal_(std::move(signal)), ownCall_(ownCallId) {}

// The engine's own variables come first. Other names are read from the own call, not the transfer
// call, and give "" once the own call has been handed over (ownCall_ 0) or its facts are gone.
std::string AgentScript::GetStringVariable(std::string_view name, bool& found) {
    std::string base = ScriptEngine::GetStringVariable(name, found);
    if (found) return base;
    if (ownCall_ == 0) return {};
    return onKernel([&] {
        const std::optional<CallFacts> facts = callFacts(agent_, ownCall_, files_);
        if (!facts) return std::string();
        const auto displayName = [](std::string_view id, int kind) { return profiles().displayName(id, kind); };
        return callStringVariable(name, *facts, displayName, platform::clock::now());
    });
}

// Unlike the string variables, numbers come from the current call, so after a transfer they use
// the transfer call's creation time. The result is 0 when there is no call or no facts.
std::int32_t AgentScript::GetNumberVariable(std::string_view name, bool& found) {
    const std::int32_t base = ScriptEngine::GetNumberVariable(name, found);
    if (found) return base;
    const int callId = currentCall();
    if (callId == 0) return 0;
    const std::optional<CallFacts> facts = onKernel([&] { return callFacts(agent_, callId, files_); });
    return facts ? callNumberVariable(name, facts->created, platform::clock::now()) : 0;
}

void AgentScript::SetChat(std::string_view text) {
    const int callId = currentCall();
    if (callId != 0) onKernel([&] { chatToBuddy(agent_, callId, text); });
}

// Waits for the next line said in the call; "" once the call is gone. Empty texts are
// taken and passed over.
std::string AgentScript::GetChat() {
    for (;;) {
        const int callId = currentCall();
        if (callId == 0) return {};
        // This returns at once for a call the signal does not observe yet, so takeChatLine is
        // still asked. Its nullopt means the call is gone.
        signal_->waitForLine(callId);
        const std::optional<std::string> text = onKernel([&] { return takeChatLine(callId, *signal_); });
        if (!text) return {};
        if (!text->empty()) return *text;
    }
}

int AgentScript::Transfer(std::string_view target, std::string_view text) {
    if (transferCall_ != 0 || ownCall_ == 0) return 0;
    const int placed = onKernelWaitingForFiles(*signal_, 0, [&] {
        return placeTransferCall(agent_, ownCall_, target, text, signal_);
    });
    if (placed == 0) return 0;
    transferCall_ = placed;
    return awaitTransfer(true);
}

int AgentScript::WaitForTransferResult() {
    if (transferCall_ == 0) return 0;
    return awaitTransfer(false);
}

int AgentScript::awaitTransfer(bool untilAnswered) {
    for (;;) {
        // The flag is cleared before the look, so a change that arrives during transferState ends
        // waitForChange at once instead of being missed.
        signal_->clearChanges();
        const TransferState state = onKernel([&] { return transferState(agent_, ownCall_, transferCall_); });
        switch (state) {
        case TransferState::OwnCallGone: return 1;
        case TransferState::EndedAgentStays: transferCall_ = 0; return 0;
        case TransferState::EndedHandedOver:
            transferCall_ = 0;
            // The caller now belongs to the transfer target. With both calls at 0, currentCall
            // gives 0, so SetChat and GetChat do nothing from here on.
            ownCall_ = 0;
            return 1;
        case TransferState::Answered:
            if (untilAnswered) return 1;
            break;
        case TransferState::Ringing: break;
        }
        signal_->waitForChange(kTransferLook);
    }
}

int AgentScript::LeaveMessage(std::string_view receiver, int tag, std::string_view text) {
    const bool stored =
        onKernelWaitingForFiles(*signal_, false, [&] { return leaveMessageFor(agent_, receiver, tag, text); });
    return stored ? 1 : 0;
}

void AgentScript::OnRuntimeError() {
    // A Quit stop shows no error page. Any other stop sends the page to the current call, with the
    // line shifted to count from 1.
    if (stopCode() == static_cast<int>(ScriptError::Quit)) return;
    SetChat(runtimeErrorPage(files_.agentId, stopCode(), errorText(), errorLine() + 1));
}

void AgentScript::sleepMilliseconds(std::int64_t milliseconds) {
    signal_->sleepFor(std::chrono::milliseconds(milliseconds));
}

} // namespace nalo::kernel::agent
