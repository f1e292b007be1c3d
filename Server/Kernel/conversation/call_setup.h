#pragma once
#include <string>
#include <string_view>

namespace nalo::kernel {

struct Call;
class TalkSession;

// What a caller asks for with `call` or `callex` (or an agent's transfer).
struct CallRequest {
    std::string target;
    std::string subject;
    std::string nickname;    // empty for `callex`; the file marker for a file transfer
    std::string ringGroup;   // the group id shown in the ring lines (`callex`)
    int sourceCallId = 0;    // `callex`: the call from which a customer is transferred
};

// Places the call: refusals answer with their error (and event); otherwise "+OK <id>",
// "#cmurl", then the target's side is rung, a party joined, or the caller told why not.
// Returns the call's id, 0 when refused.
int placeCall(TalkSession& caller, const CallRequest& request);

// A group or party shows the caller its waiting text and checks its member list; a
// refused caller is told why and false returned.
bool admittedByMemberList(Call& call, TalkSession& caller);
// The caller, a participant already, joins the party call: it is connected, everybody
// learns who joined, the subject (when not empty) goes out as its first message.
void joinParty(Call& call, TalkSession& caller, std::string_view subject);

// Whether the session may take part in one more call (the per-user call limit).
bool belowCallLimit(const TalkSession& session);

} // namespace nalo::kernel
