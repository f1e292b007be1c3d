/*
 * Runs the idle sweep: when the 61-second period is due, each non-agent session silent for the
 * idle limit is destroyed, with a disconnect event written only if it still had a connection. The
 * sessions still connected and not idle become the server's logged-on figure.
 */
#include "Kernel/core/idle_sweep.h"

#include "Kernel/core/event_log.h"
#include "Kernel/core/job_period.h"
#include "Kernel/core/talk_server.h"

namespace nalo::kernel {
namespace {

JobPeriod period(61);

bool silentTooLong(TalkSession& session, std::uint32_t tick) {
    // A last activity after the tick, as when the tick count has wrapped, is moved to now, so the
    // silence counts afresh instead of as a huge gap.
    if (session.lastActivity > tick) {
        session.lastActivity = tick;
        return false;
    }
    // Ticks are milliseconds: 1,500,000 ms of silence reaches the 1500 s limit.
    return (tick - session.lastActivity) / 1000 >= kIdleLimitSeconds;
}

} // namespace

void resetIdleSweep(std::uint32_t tick) { period.reset(tick); }

void idleSweep(std::uint32_t tick) {
    if (!period.due(tick)) return;
    TalkServer& talk = server();
    int open = 0;
    for (std::size_t number = 0; number < talk.sessionSlots(); ++number) {
        TalkSession* session = talk.session(number);
        if (!session || session->isAgent()) continue;
        const bool connected = session->isOpen();
        if (!silentTooLong(*session, tick)) {
            open += connected ? 1 : 0;
            continue;
        }
        // A record left behind without a connection (a login that never came back with
        // its connection key) goes quietly.
        if (connected) writeEvent(EventCode::IdleDisconnect, session->userId, session->peerAddress);
        talk.destroySession(*session);
    }
    talk.loggedOnFigure = open;
}

} // namespace nalo::kernel
