/*
 * Renders the monitoring figures as Prometheus text. One walk of the session table gives the open
 * sessions per kind and the logged-on users. The Exposition helper appends each family's HELP and
 * TYPE lines and its samples, reading the event counters directly. copyTruncated hands the text to
 * a caller's fixed buffer and reports the full length.
 */
#include "Kernel/core/metrics.h"

#include "Kernel/agent/agent_runtime.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace nalo::kernel::metrics {
namespace {

// Gives the order in which the per-kind samples are printed. Each sample is looked up by its enum
// value, and the static_assert keeps Counters::sessionsAccepted the same length as this list.
constexpr std::array<std::pair<SessionKind, const char*>, 3> kKindLabels{{
    {SessionKind::Network, "network"},
    {SessionKind::Relay, "relay"},
    {SessionKind::Agent, "agent"},
}};
static_assert(std::extent_v<decltype(Counters::sessionsAccepted)> == kKindLabels.size());

// Appends one family: its HELP and TYPE lines, then its samples through `samples`.
class Exposition {
public:
    // Remembers the family name, so every sample call until the next family is printed under it.
    void family(const char* name, const char* type, const char* help) {
        name_ = name;
        text_.append("# HELP nalotalk_").append(name).append(1, ' ').append(help).append(1, '\n');
        text_.append("# TYPE nalotalk_").append(name).append(1, ' ').append(type).append(1, '\n');
    }
    // Without a label the line is just the name and the value. With one, a single label="value"
    // pair is added in braces.
    void sample(std::uint64_t value, std::string_view label = {}, std::string_view labelValue = {}) {
        text_.append("nalotalk_").append(name_);
        if (!label.empty()) text_.append(1, '{').append(label).append("=\"").append(labelValue).append("\"}");
        text_.append(1, ' ');
        appendNumber(text_, static_cast<long long>(value));
        text_.append(1, '\n');
    }
    void single(const char* name, const char* type, const char* help, std::uint64_t value) {
        family(name, type, help);
        sample(value);
    }
    std::string take() { return std::move(text_); }

private:
    std::string text_;
    const char* name_ = "";
};

struct TableFigures {
    std::array<std::uint64_t, kKindLabels.size()> openSessions{};
    std::uint64_t loggedOn = 0;
};

// One walk of the session table.
TableFigures walkSessions() {
    TableFigures figures;
    TalkServer& talk = server();
    for (std::size_t number = 0; number < talk.sessionSlots(); ++number) {
        const TalkSession* session = talk.session(number);
        if (!session || !session->isOpen()) continue;
        ++figures.openSessions[static_cast<std::size_t>(session->kind)];
        if (session->kind != SessionKind::Agent && session->phase == Phase::LoggedIn) ++figures.loggedOn;
    }
    return figures;
}

} // namespace

std::string exposition() {
    // Both session gauges come from this one walk, so the sessions and logged_on figures agree
    // with each other.
    const TableFigures tables = walkSessions();
    Exposition out;
    out.single("running", "gauge", "1 while the server greets new connections, 0 while it is paused.",
               server().running() ? 1 : 0);
    out.family("sessions", "gauge", "Sessions open, by kind.");
    for (const auto& [kind, label] : kKindLabels) out.sample(tables.openSessions[static_cast<std::size_t>(kind)], "kind", label);
    out.single("logged_on", "gauge", "Users logged on (agents not included).", tables.loggedOn);
    out.single("calls", "gauge", "Calls in progress.", calls().size());
    out.single("agent_scripts_running", "gauge", "Agent scripts running.", agent::runningAgents());

    out.family("sessions_accepted_total", "counter", "Sessions opened, by kind.");
    for (const auto& [kind, label] : kKindLabels)
        out.sample(counters.sessionsAccepted[static_cast<std::size_t>(kind)], "kind", label);
    out.single("logins_total", "counter", "Successful logins of users.", counters.logins);
    out.single("calls_started_total", "counter", "Calls started.", counters.callsStarted);
    out.single("chat_messages_total", "counter", "Chat messages accepted into a call.", counters.chatMessages);
    out.single("deliveries_total", "counter", "Replies and notices handed to clients (one send may hold several lines).", counters.linesSent);
    out.single("received_bytes_total", "counter", "Bytes received from network clients.", server().traffic.receivedBytes);
    out.single("sent_bytes_total", "counter", "Bytes sent to network clients.", server().traffic.sentBytes);
    out.single("mails_sent_total", "counter", "Invitation mails taken by the mail relay.", counters.mailsSent);
    out.single("mails_failed_total", "counter", "Invitation mails not sent: no usable address, or the relay refused or did not answer.", counters.mailsFailed);
    out.single("mails_dropped_total", "counter", "Invitation mails dropped because the mail queue was full.", counters.mailsDropped);
    return out.take();
}

// Example: "abcdef" with size 4 copies "abc" plus a NUL and returns 6, so a retry with size 7 gets
// the whole text. With a null buffer or size 0 it only returns the length.
int copyTruncated(std::string_view text, char* out, int size) {
    if (out && size > 0) {
        const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(out, text.data(), length);
        out[length] = '\0';
    }
    return static_cast<int>(text.size());
}

} // namespace nalo::kernel::metrics
