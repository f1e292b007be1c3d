#pragma once
#include "Kernel/core/session_phase.h"

#include <cstdint>
#include <string>
#include <string_view>

// The server's figures for monitoring: counters of events, kept by plain increments on
// the loop thread, and the text that shows them with the gauges read from the tables.
namespace nalo::kernel::metrics {

// Events since the process started (never reset: pause and continue keep counting).
// Only the loop thread touches them; agent threads post their work there.
struct Counters {
    std::uint64_t sessionsAccepted[3] = {};  // by SessionKind
    void sessionAccepted(SessionKind kind) { ++sessionsAccepted[static_cast<int>(kind)]; }
    std::uint64_t logins = 0;
    std::uint64_t callsStarted = 0;
    std::uint64_t chatMessages = 0;
    std::uint64_t linesSent = 0;  // sends to an open network or relay session (a line, or a few together)
    std::uint64_t mailsSent = 0;     // taken by the mail relay
    std::uint64_t mailsFailed = 0;   // refused or unreachable relay, or no usable address
    std::uint64_t mailsDropped = 0;  // the mail queue was full
};

inline Counters counters;

// Every figure in the Prometheus text exposition format 0.0.4, names prefixed
// "nalotalk_". The gauges are read from the session and call tables now.
std::string exposition();

// Copies `text` into `out`, cut to `size` - 1 bytes and terminated by a NUL (nothing
// when `size` is below 1), and returns the length of the whole text, so that a caller
// can try again with a larger buffer.
int copyTruncated(std::string_view text, char* out, int size);

} // namespace nalo::kernel::metrics
