#pragma once
#include <string>
#include <string_view>

// Messages in a call: chat lines with their numbering and logging, input indications,
// system broadcasts.
namespace nalo::kernel {

struct Call;
class TalkSession;

// `msg`, `inp`, `sysmsg`.
void msgCommand(TalkSession& session, std::string_view arguments);
void inpCommand(TalkSession& session, std::string_view arguments);
void sysmsgCommand(TalkSession& session, std::string_view arguments);

// Numbers the call's next message and returns its "#msg" line, writing it to the chat
// log and, when `queue` is set and the call's backlog is on, to the backlog. Sends nothing.
// `sender` may be null (a system message).
std::string buildChatLine(Call& call, const TalkSession* sender, std::string_view text, bool queue);

// The `msg` command as if the session had sent "callId,text" (its "+OK" included).
void messageOnBehalfOf(TalkSession& session, int callId, std::string_view text);

// A chat line without a sender, sent to one session only (numbered and logged all the same).
void sendSystemText(Call& call, TalkSession& session, std::string_view text);

// Sends a "#sysmsg" line to everybody (empty target), a group's staff, a party's call or
// one user, and logs the count. Returns the count.
int broadcastSystemMessage(std::string_view target, int level, std::string_view text, std::string_view title);

// Removes the first backlog line and returns its message text; empty when none.
std::string takeBacklogLine(Call& call);

} // namespace nalo::kernel
