#pragma once
#include "Kernel/agent/agent_calls.h"
#include "Kernel/agent/agent_signal.h"
#include "Kernel/agent/script_engine.h"
#include "Kernel/core/session_handle.h"

#include <memory>

// The script of an agent in a call: the engine's hooks reach the caller, the transfer
// target and the recorded messages through the kernel's loop (agent_kernel.h).
namespace nalo::kernel::agent {

class AgentScript final : public ScriptEngine {
public:
    AgentScript(SessionHandle agent, int ownCallId, AgentFiles files, std::shared_ptr<AgentSignal> signal);

    int ownCall() const { return ownCall_; }
    int transferCall() const { return transferCall_; }

protected:
    std::string GetStringVariable(std::string_view name, bool& found) override;
    std::int32_t GetNumberVariable(std::string_view name, bool& found) override;
    void SetChat(std::string_view text) override;
    std::string GetChat() override;
    int Transfer(std::string_view target, std::string_view text) override;
    int WaitForTransferResult() override;
    int LeaveMessage(std::string_view receiver, int tag, std::string_view text) override;
    void OnRuntimeError() override;
    void sleepMilliseconds(std::int64_t milliseconds) override;

private:
    // The call that SetChat and GetChat talk in: the transfer call once placed, else the own call.
    int currentCall() const { return transferCall_ != 0 ? transferCall_ : ownCall_; }
    // Waits until the transfer call is answered (when `untilAnswered`) or ends.
    int awaitTransfer(bool untilAnswered);

    const SessionHandle agent_;
    const AgentFiles files_;
    const std::shared_ptr<AgentSignal> signal_;
    int ownCall_;
    int transferCall_ = 0;
};

} // namespace nalo::kernel::agent
