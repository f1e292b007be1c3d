#pragma once
#include <string_view>

// Recorded messages: any session leaves a message for a user, group or party; a user
// reads, marks and deletes the messages left for him. The messages of an id are the
// records of its `RecMsgs` property, each ended by the stored escape \n:
// state (1 = unread), server clock, sender id, tag, quoted text.
namespace nalo::kernel {

class TalkSession;

// The most records an id holds.
inline constexpr int kMaxRecordedMessages = 50;

// `setrec receiver,tag,text`: stores the record and answers "+OK" (error 9000 for an
// unknown receiver, 250 when the store is full); a logged-in receiving user is told
// with "#newrec". True when the message was stored. Agents leave messages through here.
bool leaveRecordedMessage(TalkSession& sender, std::string_view arguments);

void setrecCommand(TalkSession& session, std::string_view arguments);   // setrec receiver,tag,text
void getrecCommand(TalkSession& session, std::string_view arguments);   // getrec
void delrecCommand(TalkSession& session, std::string_view arguments);   // delrec index | * | (nothing)
void chgrecCommand(TalkSession& session, std::string_view arguments);   // chgrec index,state

} // namespace nalo::kernel
