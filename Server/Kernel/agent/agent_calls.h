#pragma once
#include "Kernel/agent/agent_signal.h"
#include "Kernel/agent/agent_variables.h"
#include "Kernel/core/session_handle.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// What an agent does in its calls. Every function here runs on the loop thread, looks the
// agent's session and the call up again by handle and id, and does nothing when either
// is gone.
namespace nalo::kernel::agent {

// Where the agent's script lives: Agent/<agent id>/<AgentSclipt, default Script.txt>.
struct AgentFiles {
    std::string agentId;
    std::string folder;      // ends with '/'
    std::string scriptPath;  // empty when the configured name is not a plain file name
};

// The files of the rung agent, when the call still rings it.
std::optional<AgentFiles> agentFiles(SessionHandle agent, int callId);

// Answers the call for the agent and queues the call's lines for it from now on. False
// when the agent is not in the call afterwards (it is gone, or somebody else took it).
bool answerForAgent(SessionHandle agent, int callId, const std::shared_ptr<AgentSignal>& signal);

// Hangs up for the agent when it is still in the call.
void hangUpForAgent(SessionHandle agent, int callId);

// A chat line from the agent to the other one of the call's pair only.
void chatToBuddy(SessionHandle agent, int callId, std::string_view text);

// The text of the next queued line of the call ("" when none is queued); none when the
// call is gone. The signal learns how many lines are left.
std::optional<std::string> takeChatLine(int callId, AgentSignal& signal);

// Places the agent's transfer call from its own call to `target`, and queues the new
// call's lines for it. Returns the new call's id, 0 when refused.
int placeTransferCall(SessionHandle agent, int ownCallId, std::string_view target, std::string_view subject,
                      const std::shared_ptr<AgentSignal>& signal);

enum class TransferState {
    OwnCallGone,
    Ringing,
    Answered,
    EndedAgentStays,  // the transfer call ended and the agent is still with its caller
    EndedHandedOver,  // the transfer call ended and the caller went to the target
};
TransferState transferState(SessionHandle agent, int ownCallId, int transferCallId);

// Leaves a recorded message as `setrec receiver,tag,"text"` would. True when stored.
bool leaveMessageFor(SessionHandle agent, std::string_view receiver, int tag, std::string_view text);

// What the script's variables read from the call; none when the call is gone.
std::optional<CallFacts> callFacts(SessionHandle agent, int callId, const AgentFiles& files);

} // namespace nalo::kernel::agent
