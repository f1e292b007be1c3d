#pragma once
#include "Kernel/core/line_session.h"
#include "Kernel/core/session_handle.h"

#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel {

// The random part of a call key handed to a session, and the call it opens (see
// conversation/call_keys.h).
struct CallKeySecret {
    int callId = 0;
    std::uint64_t random = 0;
};

// A session as the server knows it: its number (its slot in the session table for
// its whole life), its generation (no other session has it) and the state of a
// logged-in user.
class TalkSession : public LineSession {
public:
    TalkSession(int number, std::uint32_t generation) : number_(number), generation_(generation) {}

    int number() const { return number_; }
    // How the session is named across posts and in call lists.
    SessionHandle handle() const { return {number_, generation_}; }

    void reset() override;

    int presenceCode = 0;
    std::string presenceText;
    // The ids of the user's contact list, as loaded at login and after each change.
    std::vector<std::string> contactList;
    // A guest's refusal list, kept for the session only (a user's is its 184.ini).
    std::vector<std::string> guestRefusals;
    // The current call.
    std::int64_t currentCall = 0;
    bool anonymous = false;
    // While waiting for a connection key: the key's random number and the tick it was
    // issued at (see connection_keys.h).
    std::int32_t keyNumber = 0;
    std::uint32_t keyIssuedTick = 0;
    // Wrong connection keys this connection has given.
    int keyAttempts = 0;
    // The call keys handed to this session and not used yet, oldest first; a few at most.
    std::vector<CallKeySecret> callKeySecrets;

    bool isAgent() const { return kind == SessionKind::Agent; }
    // Takes over the identity of a session that waits for its connection key: the
    // login goes on over this connection.
    void adoptIdentity(TalkSession& waiting);
    bool listsContact(std::string_view id) const;

    // The ids of the calls in which the session takes part, in the order it joined them;
    // kept by the calls' participant lists (see call.h).
    const std::vector<int>& callIds() const { return callIds_; }
    void joinedCall(int callId);
    void leftCall(int callId);

protected:
    bool dispatch(const std::string& line, bool lastTry) override;
    void leaveServer() override;
    void closeAfterThisEvent() override;
    void retryLater(std::chrono::milliseconds delay, std::uint64_t serial) override;

private:
    const int number_;
    const std::uint32_t generation_;
    std::vector<int> callIds_;
};

} // namespace nalo::kernel
