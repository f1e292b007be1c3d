/*
 * Implements the server's per-user session on top of LineSession. It resets the user state when
 * the slot is reused and takes over the login of a session that waits for its connection key. It
 * also tracks which calls the session is in and sends its lines and deferred work through the
 * server. Lines are dispatched on the loop thread only. Deferred closing and retrying are posted
 * to the server under the session's handle, its number and generation, not by reference.
 */
#include "Kernel/core/talk_session.h"

#include "Kernel/core/dispatcher.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/directory/presence.h"
#include "Platform/message_loop.h"

#include <algorithm>

namespace nalo::kernel {

// The base class clears its part first. callIds_ is left as it is: the calls' participant lists
// keep it through joinedCall and leftCall.
void TalkSession::reset() {
    LineSession::reset();
    presenceCode = 0;
    presenceText.clear();
    anonymous = false;
    keyNumber = 0;
    keyIssuedTick = 0;
    keyAttempts = 0;
    callKeySecrets.clear();
    contactList.clear();
    guestRefusals.clear();
}

// The contact and refusal lists are moved, so `waiting` keeps them only in a moved-from state. The
// connection-key fields and call key secrets are not taken over. The server is then told of this
// session's id and contact list.
void TalkSession::adoptIdentity(TalkSession& waiting) {
    phase = waiting.phase;
    peerAddress = waiting.peerAddress;
    userId = waiting.userId;
    password = waiting.password;
    clientInformation = waiting.clientInformation;
    connectTime = waiting.connectTime;
    disconnectTime = waiting.disconnectTime;
    lastActivity = waiting.lastActivity;
    passwordAttempts = waiting.passwordAttempts;
    presenceCode = waiting.presenceCode;
    presenceText = waiting.presenceText;
    currentCall = waiting.currentCall;
    anonymous = waiting.anonymous;
    contactList = std::move(waiting.contactList);
    guestRefusals = std::move(waiting.guestRefusals);
    server().noteUserId(*this);
    server().noteContactList(*this);
}

bool TalkSession::listsContact(std::string_view id) const {
    for (const std::string& contact : contactList)
        if (equalsIgnoreCase(contact, id)) return true;
    return false;
}

// Join order is kept, and a repeated join of the same call adds nothing.
void TalkSession::joinedCall(int callId) {
    if (std::find(callIds_.begin(), callIds_.end(), callId) == callIds_.end()) callIds_.push_back(callId);
}

// Erases every occurrence. Leaving a call that was never joined does nothing.
void TalkSession::leftCall(int callId) { std::erase(callIds_, callId); }

bool TalkSession::dispatch(const std::string& line, bool lastTry) {
    platform::MessageLoop::instance().assertOnLoopThread();
    return dispatchLine(*this, line, lastTry);
}

// The close is posted rather than done here, so the event being handled finishes first.
void TalkSession::closeAfterThisEvent() {
    server().later(handle(), [](TalkSession& session) { session.close(); });
}

void TalkSession::retryLater(std::chrono::milliseconds delay, std::uint64_t serial) {
    // The serial is captured by value and handed back to retryParkedLine when the delay ends.
    server().after(delay, handle(), [serial](TalkSession& session) { session.retryParkedLine(serial); });
}

void TalkSession::leaveServer() { logOut(*this); }

} // namespace nalo::kernel
