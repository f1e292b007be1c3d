#pragma once
#include <string>
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// The most of a running call's chat log that `log` sends.
inline constexpr std::size_t kRecentChatLogBytes = 4096;

// The end of a chat log that `log` sends: the whole text when it is not longer than
// 4096 bytes, else the whole lines from the one holding byte length - 4096 on. A cut on
// a line's CR LF starts with the next line.
std::string_view recentChatLog(std::string_view log);

// The text with "#log callId," in front of each of its lines.
std::string logLines(int callId, std::string_view text);

// `log callId`: a participant gets "+OK", then the recent chat log of the call as
// "#log" lines (nothing more while the call has no chat log).
void logCommand(TalkSession& session, std::string_view arguments);

} // namespace nalo::kernel
