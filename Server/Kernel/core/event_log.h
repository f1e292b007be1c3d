#pragma once
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

// The event log: one line per noteworthy server event in the month's `Event.log`.
namespace nalo::kernel {

enum class EventCode : unsigned {
    ServerStarted = 0x000000,
    ServerStopped = 0x000001,
    ListenFailed = 0x000004,
    TlsFilesUnusable = 0x000005,
    NoListenerConfigured = 0x000006,
    ChatLogsExpired = 0x000010,
    IdleDisconnect = 0x000020,
    GroupExpired = 0x000030,
    PartyExpired = 0x000031,
    ChatLogRecordsRecovered = 0x000032,
    BroadcastSent = 0x000040,
    SendStalled = 0x000050,
    AgentLimitReached = 0x000051,
    FileUnavailable = 0x000060,
    UserRegistered = 0x010010,
    UserUnregistered = 0x010011,
    LoginAttemptsExceeded = 0x020000,
    AnonymousRefused = 0x020001,
    DuplicateLogin = 0x020003,
    CallTargetInvalid = 0x030001,
    TransferSessionInvalid = 0x030002,
    TransferRequesterMissing = 0x030003,
    TransferTransferrerMissing = 0x030004,
    UserSessionLimit = 0x030005,
    PartyDuplicate = 0x030006,
    PartyFull = 0x030007,
    OutOfServiceHours = 0x030008,
    UnauthenticatedCaller = 0x030009,
    NoStaff = 0x03000A,
    CallTimedOut = 0x03000B,
};

// The printf pattern of an event's text, in Shift_JIS.
const char* eventPattern(EventCode code);

// Appends one line with the event's text, formatted printf-style with `values` (ints
// and texts), unless `[LogFile] EventLog` is 0.
void writeEventLine(EventCode code, const std::string& message);

namespace detail {
inline const char* eventArg(const std::string& text) { return text.c_str(); }
inline const char* eventArg(const char* text) { return text; }
inline int eventArg(int value) { return value; }
std::string formatEvent(const char* pattern, ...);
} // namespace detail

template <class... Values>
void writeEvent(EventCode code, const Values&... values) {
    writeEventLine(code, detail::formatEvent(eventPattern(code), detail::eventArg(values)...));
}

// The line as written, without its line end: "YYYY/MM/DD hh:mm:ss CCCCCC message".
std::string eventLine(std::time_t when, EventCode code, std::string_view message);

} // namespace nalo::kernel
