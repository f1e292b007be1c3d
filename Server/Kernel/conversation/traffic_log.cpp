/*
 * Appends one line of send and receive rates to NALONetMon.log at most once every 300 seconds of
 * tick time. trafficLogJob checks the tick against the shared state. When a period has passed, it
 * subtracts the counter snapshot taken at the previous entry from the server's current counters
 * and formats the differences through trafficLogLine. startPeriod then records the tick, the
 * wall-clock time and a fresh snapshot, so each entry covers the span since the one before.
 * resetTrafficLog sets that starting point without writing.
 */
#include "Kernel/conversation/traffic_log.h"

#include "Kernel/core/work_space.h"
#include "Kernel/core/job_period.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"
#include "Platform/files.h"

namespace nalo::kernel {
namespace {

constexpr std::uint32_t kPeriodSeconds = 300;

struct TrafficLogState {
    std::uint32_t lastTick = 0;
    std::time_t lastEntry = 0;
    TrafficCounters atLastEntry;
};
TrafficLogState state;

// Ten times the bit rate per second, as the log has always written it.
long long rate(std::uint64_t bytes, std::uint32_t elapsedMs) {
    // Elapsed time in hundredths of a second, at least 1 so that a span under 100 ms cannot divide
    // by zero. Example: 300000 ms gives 3000, and 3000 bytes give 3000*800/3000 = 800, which is 80
    // bits per second times ten.
    const std::uint64_t hundredths = std::max<std::uint32_t>(elapsedMs / 100, 1);
    return static_cast<long long>(bytes * 800 / hundredths);
}

void startPeriod(std::uint32_t tick) {
    state.lastTick = tick;
    state.lastEntry = platform::clock::now();
    state.atLastEntry = server().traffic;
}

} // namespace

std::string trafficLogLine(std::time_t previousEntry, std::uint64_t sentBytes, std::uint64_t receivedBytes,
                           std::uint32_t elapsedMs) {
    const std::tm local = platform::clock::localTime(previousEntry);
    // The minute is rounded down to a multiple of five (17 becomes 15) and the seconds are always
    // printed as 0.
    return format("%04d/%02d/%02d %02d:%02d:%02d,%12lld,%12lld,                \r\n", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min / 5 * 5, 0, rate(sentBytes, elapsedMs),
                  rate(receivedBytes, elapsedMs));
}

void resetTrafficLog(std::uint32_t tick) { startPeriod(tick); }

void trafficLogJob(std::uint32_t tick) {
    if (settings::readInt("LogFile", "NetRateLog", 1) == 0) return;
    // The unsigned difference is used only when the tick has not wrapped. Because it is compared
    // in whole seconds, 299999 ms still returns early. A tick below lastTick skips this check and
    // falls through.
    if (tick >= state.lastTick && (tick - state.lastTick) / 1000 < kPeriodSeconds) return;
    if (tick >= state.lastTick) {
        const TrafficCounters& now = server().traffic;
        const std::string line =
            trafficLogLine(state.lastEntry, now.sentBytes - state.atLastEntry.sentBytes,
                           now.receivedBytes - state.atLastEntry.receivedBytes, tick - state.lastTick);
        profiles().appendRecord(folders().log + "NALONetMon.log", line);
    }
    startPeriod(tick);  // after a wrapped tick count nothing is written
}

} // namespace nalo::kernel
