#pragma once
#include <string>
#include <string_view>

namespace nalo::kernel {

struct Call;
class TalkSession;

// What an invitation names, in Shift_JIS as the kernel keeps it.
struct InvitationFacts {
    std::string_view recipientId;
    std::string_view senderId;
    int callId = 0;
    std::string_view subject;   // the call's subject; may be empty
    std::string_view siteHost;  // [SeverInfo] AdminSiteAlias
};

// The invitation's subject and body in UTF-8, lines ending in CR LF.
const std::string& invitationSubject();
std::string invitationBody(const InvitationFacts& facts);

// Mails `target` an invitation to the web chat page of `call` from `caller`, when
// [Mail] Server names a relay and the target's QRB_Mail is one plain address. Composed
// here on the loop thread; a worker hands it to the relay and the outcome is only
// counted (mails sent, failed, dropped when the queue is full). Loop thread only.
void mailInvitation(const TalkSession& target, const TalkSession& caller, const Call& call);

} // namespace nalo::kernel
