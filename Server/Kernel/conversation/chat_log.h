#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The chat log of every call, the month index of ended calls, and the daily cleanup.
// Files live under the log folder: Annals.ini (the log-number counter),
// YYYY/MM/NNNNNNNNNN.log (one chat log per call) and YYYY/MM/Annals.log (the index).
namespace nalo::kernel {

struct Call;

// Hands the call its log number (the counter in Annals.ini + 1) and makes sure the
// month folder of its creation exists. Called once the call's creation time is set.
std::optional<int> issueLogNumber();

// Appends a line to the call's chat log, opening (creating) the file at the first
// line; does nothing when chat logs are off ([LogFile] Annals 0) or the file could
// not be created.
void appendToChatLog(Call& call, std::string_view line);

// The whole chat log of the running call; nullopt when it has no open chat log.
std::optional<std::string> readChatLog(const Call& call);

// Closes the chat log (deleting it when the keep flag is 0; a call that never opened
// one gets keep flag 0), and appends the call's month-index record once (unless
// [LogFile] LoginLog is 0). The call logs no more afterwards. Safe to call again.
void writeEndOfCallRecord(Call& call);

// The month-index record of the call as it stands, ending in CR LF.
std::string monthIndexRecord(const Call& call, std::time_t endTime);

// Once per calendar day of the server clock: deletes chat logs whose keeping time has
// passed and marks them deleted in their month index; logs the count.
void dailyChatLogCleanup(std::time_t serverClock);

// Forgets the remembered day (at every kernel start), so the first tick cleans up.
void resetChatLogCleanup();

} // namespace nalo::kernel
