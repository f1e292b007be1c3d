#pragma once
#include "Kernel/core/session_handle.h"
#include "Store/profile_store.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel {

class TalkSession;

// One person in a call. Index 0 of a call's list is always the caller; after an
// answer, index 1 is the answerer. The session is named by its handle: a participant
// whose slot went to another session reaches nobody.
struct Participant {
    SessionHandle session;
    std::string nickname;   // may be empty; the caller's third `call` field
    std::string viaGroup;   // the group through which a staff member was reached
    mutable store::KeptDisplayName displayName;  // without the via-group, for its chat lines
};

// One transfer of the call to another staff member.
struct TransferRecord {
    std::string userId;
    std::string address;
    std::string viaGroup;
    int logNumber = 0;      // of the transfer call
    std::time_t time = 0;
};

// The chat log file of a running call.
struct ChatLogHandle {
    enum class State { NotOpened, Open, Disabled };
    State state = State::NotOpened;
    int fd = -1;
    std::string pending;  // lines not yet written: they go out together, soon
};

// What an agent thread waits for in a call.
enum class CallChange { LineQueued, Answered, Ended };

// Told on the loop thread of each change of a call that an agent thread waits for. An
// observer only signals its thread; it never touches the kernel's state.
class CallObserver {
public:
    virtual ~CallObserver() = default;
    virtual void callChanged(int callId, CallChange change) = 0;
};

inline constexpr std::string_view kFileMarker = "##COPY-FILE-NALO##";
inline constexpr std::size_t kMaxTransfers = 5;

// A conversation held by the kernel.
struct Call {
    int id = 0;
    std::time_t created = 0;
    bool answered = false;
    std::time_t ringingDeadline = 0;
    int messageCounter = 0;

    std::string callerId;
    std::string callerAddress;
    std::string callerNickname;
    int nicknameFlag = 0;
    std::string subject;
    std::string targetId;
    int targetKind = 0;
    std::string answererId;
    std::string answererAddress;
    int transferSource = 0;
    // A transfer call: the session that asked for it, as it takes part in the source call
    // (in multi-server mode a call connection other than the transfer call's caller).
    SessionHandle transferRequester;
    // The sessions handed a key to this call; they forget it when the call ends.
    std::vector<SessionHandle> keyHolders;

    // Chat log (see chat_log.h).
    int logNumber = 0;         // 0 once the month-index record is written
    ChatLogHandle chatLog;
    int keepFlag = 1;
    int keepDays = 31;

    bool fileTransfer = false;
    bool backlogOn = false;    // lines are queued for an agent
    std::deque<std::string> backlog;
    std::vector<std::shared_ptr<CallObserver>> observers;

    std::vector<Participant> participants;
    std::vector<TransferRecord> transfers;

    // The index of the session in the participant list.
    std::optional<std::size_t> indexOf(SessionHandle session) const;
    bool hasParticipant(SessionHandle session) const { return indexOf(session).has_value(); }
    bool isParty() const { return targetKind == 3; }
    bool isGroup() const { return targetKind == 2; }
};

// Tells the call's observers of a change.
void notifyObservers(const Call& call, CallChange change);

// The session of a participant, when it still exists.
TalkSession* participantSession(const Participant& participant);
// Its open session: a network connection that is open, or a live relay or agent session.
TalkSession* openParticipantSession(const Participant& participant);

// Participants join and leave only through these two, which keep each session's own
// list of its calls (TalkSession::callIds) in step with the participant lists.
// Appends the session to the participant list.
void addParticipant(Call& call, TalkSession& session, std::string nickname, std::string viaGroup);
// Takes the session out of the call; the last one out writes the call's month-index record.
void removeParticipant(Call& call, SessionHandle session);

// The participant at `index` goes on over another session, a call connection of its user.
void handOverParticipant(Call& call, std::size_t index, TalkSession& session);

// Copies the caller's id, address and nickname from participant 0 unless already set.
void fillCallerFields(Call& call);

// The name shown for a participant: its nickname, else its user's display name with
// its via-group as the group context.
std::string participantName(const Participant& participant);

} // namespace nalo::kernel
