/*
 * Carries out an agent's call actions on the loop thread. Most entry points look the agent's
 * session and the call up again through lookUp, and give nothing, false, 0 or a gone state when
 * one has vanished. Answering a call and placing a transfer call both register the agent's signal
 * as an observer and turn on the call's backlog, so later lines are queued for the agent.
 * takeChatLine takes that queue one line at a time and tells the signal how many remain. The rest
 * find the agent's buddy, report transfer progress, leave recorded messages and gather the facts a
 * script reads.
 */
#include "Kernel/agent/agent_calls.h"

#include "Kernel/conversation/call.h"
#include "Kernel/conversation/call_control.h"
#include "Kernel/conversation/call_setup.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/messages.h"
#include "Kernel/conversation/recorded_messages.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Platform/shift_jis.h"
#include "Store/profile_store.h"

namespace nalo::kernel::agent {
namespace {

// Used when the agent's profile names no script.
constexpr const char* kDefaultScriptName = "Script.txt";

// The agent's session and the call, when both still exist.
struct AgentInCall {
    TalkSession* session = nullptr;
    Call* call = nullptr;
    // True only when both were found; a callId of 0 never finds a call.
    explicit operator bool() const { return session && call; }
};

AgentInCall lookUp(SessionHandle agent, int callId) {
    // The session and call tables are touched only on the loop thread.
    platform::MessageLoop::instance().assertOnLoopThread();
    return {server().session(agent), callId != 0 ? calls().find(callId) : nullptr};
}

// A script name names a file in the agent's folder, nothing beyond it.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(name[i]);
        // A Shift_JIS lead byte's second byte may be 0x5C, the backslash, so it is skipped as part
        // of the character; a lead byte at the very end is checked on its own.
        if (platform::sjis::isLeadByte(byte) && i + 1 < name.size()) {
            ++i;  // a second byte of 0x5C is part of its character
            continue;
        }
        // Control bytes and either slash are refused, so "../x" and "a\\b" fail while "..x"
        // passes.
        if (byte < 32 || byte == '/' || byte == '\\') return false;
    }
    return true;
}

// The other one of the pair: participant 1 when the agent is participant 0, else 0.
const Participant* buddyOf(const Call& call, SessionHandle agent) {
    const auto index = call.indexOf(agent);
    if (!index) return nullptr;
    // Only the first two participants form the pair: an agent at index 2 or later also gets
    // participant 0.
    const std::size_t buddy = *index == 0 ? 1 : 0;
    // A call with a single participant has no buddy.
    return buddy < call.participants.size() ? &call.participants[buddy] : nullptr;
}

// The call's lines are queued for the agent from now on, and its signal told of them.
void observe(Call& call, const std::shared_ptr<AgentSignal>& signal) {
    call.backlogOn = true;
    call.observers.push_back(signal);
    // The signal is told the current backlog size at once, so lines already queued are counted.
    signal->setQueuedLines(call.id, call.backlog.size());
}

} // namespace

std::optional<AgentFiles> agentFiles(SessionHandle agent, int callId) {
    const AgentInCall found = lookUp(agent, callId);
    // The agent must be a participant of the call, not merely have a live session.
    if (!found || !found.call->hasParticipant(agent)) return std::nullopt;
    const std::string& agentId = found.session->userId;
    AgentFiles files;
    files.agentId = agentId;
    files.folder = settings::profilePath("Agent/" + agentId) + "/";
    const std::string name = profiles().getString(agentId, store::kAgent, "AgentSclipt", kDefaultScriptName);
    // When the name is not a plain file name, the files are still returned, with folder set and
    // scriptPath empty.
    if (isPlainFileName(name)) files.scriptPath = settings::profilePath("Agent/" + agentId + "/" + name);
    return files;
}

bool answerForAgent(SessionHandle agent, int callId, const std::shared_ptr<AgentSignal>& signal) {
    AgentInCall found = lookUp(agent, callId);
    if (!found) return false;
    answerCall(*found.session, callId);
    // answerCall may change or end the call, so the call is looked up again rather than reusing
    // found.call.
    Call* call = calls().find(callId);
    // Somebody else may have answered, leaving the agent outside the call.
    if (!call || !call->hasParticipant(agent)) return false;
    observe(*call, signal);
    return true;
}

void hangUpForAgent(SessionHandle agent, int callId) {
    const AgentInCall found = lookUp(agent, callId);
    if (found && found.call->hasParticipant(agent)) hangUp(*found.session, callId);
}

void chatToBuddy(SessionHandle agent, int callId, std::string_view text) {
    const AgentInCall found = lookUp(agent, callId);
    if (!found) return;
    const Participant* buddy = buddyOf(*found.call, agent);
    if (!buddy) return;
    const SessionHandle buddySession = buddy->session;
    const std::string line = buildChatLine(*found.call, found.session, text, false);
    // The line goes out only when the buddy's session still exists and is open; otherwise it is
    // dropped.
    if (TalkSession* session = server().session(buddySession); session && session->isOpen()) session->send(line);
}

std::optional<std::string> takeChatLine(int callId, AgentSignal& signal) {
    platform::MessageLoop::instance().assertOnLoopThread();
    Call* call = calls().find(callId);
    if (!call) return std::nullopt;
    std::string text = takeBacklogLine(*call);
    // The signal gets the backlog size after the take, so it sees the count that remains.
    signal.setQueuedLines(callId, call->backlog.size());
    return text;
}

int placeTransferCall(SessionHandle agent, int ownCallId, std::string_view target, std::string_view subject,
                      const std::shared_ptr<AgentSignal>& signal) {
    const AgentInCall found = lookUp(agent, ownCallId);
    if (!found) return 0;
    CallRequest request;
    request.target = std::string(target);
    request.subject = std::string(subject);
    request.sourceCallId = ownCallId;
    const int callId = placeCall(*found.session, request);
    // placeCall gives 0 when refused; only a placed call that can still be found gets observed.
    if (Call* placed = callId != 0 ? calls().find(callId) : nullptr) observe(*placed, signal);
    return callId;
}

TransferState transferState(SessionHandle agent, int ownCallId, int transferCallId) {
    const AgentInCall own = lookUp(agent, ownCallId);
    if (!own.call) return TransferState::OwnCallGone;
    const Call* transfer = calls().find(transferCallId);
    // With the transfer call gone, whether the agent is still in its own call tells a hand-over
    // that did not happen from one that did.
    if (!transfer)
        return own.call->hasParticipant(agent) ? TransferState::EndedAgentStays : TransferState::EndedHandedOver;
    return transfer->answered ? TransferState::Answered : TransferState::Ringing;
}

bool leaveMessageFor(SessionHandle agent, std::string_view receiver, int tag, std::string_view text) {
    platform::MessageLoop::instance().assertOnLoopThread();
    TalkSession* session = server().session(agent);
    if (!session) return false;
    // The argument has the command's form: receiver, tag, and the text passed through quote(),
    // e.g. receiver "guest" and tag 3 give guest,3, followed by the quoted text.
    return leaveRecordedMessage(*session, std::string(receiver) + format(",%d,", tag) + quote(text));
}

std::optional<CallFacts> callFacts(SessionHandle agent, int callId, const AgentFiles& files) {
    const AgentInCall found = lookUp(agent, callId);
    // Only the call is required here; a vanished agent session does not stop the facts from being
    // read.
    if (!found.call) return std::nullopt;
    const Call& call = *found.call;
    CallFacts facts;
    if (const Participant* buddy = buddyOf(call, agent))
        if (const TalkSession* session = participantSession(*buddy)) facts.buddyId = session->userId;
    if (!call.participants.empty()) {
        // Participant 0 is taken as the caller and participant 1 as the answerer.
        facts.callerNickname = call.participants[0].nickname;
        facts.callerViaGroup = call.participants[0].viaGroup;
    }
    if (call.participants.size() > 1) facts.answererNickname = call.participants[1].nickname;
    facts.subject = call.subject;
    facts.agentId = files.agentId;
    facts.created = call.created;
    facts.agentFolder = files.folder;
    facts.scriptPath = files.scriptPath;
    return facts;
}

} // namespace nalo::kernel::agent
