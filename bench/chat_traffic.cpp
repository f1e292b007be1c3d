/*
 * Drives one measured chat exchange and formats its figures. `start` either fills every sender's
 * window at once or, in rate mode, only schedules the first send. `onMessage` reads the stamp of
 * each arrival, records its latency while measuring, and on a sender's own echo frees a window
 * place and, in window mode, sends the next message. `onTurn` opens and closes the measuring time
 * in duration mode, sends rate-mode messages that are due and returns when it wants to run again.
 * `stop` and `finished` end the run, and the free functions put the collected figures on a
 * `FigureLine`.
 */
#include "chat_traffic.h"

#include "process_figures.h"

#include <charconv>

namespace nalo::bench {

namespace {

// Both the send stamp and the arrival are read from this one steady clock, so their difference is
// the latency in nanoseconds.
std::int64_t nanoseconds(Clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

Clock::duration secondsAsDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// "<send time ns> <sender> xxxx": digits, a space and letters only, so it needs no quoting.
std::string stampedText(int sender, Clock::time_point now, int bytes) {
    // The text is padded with 'x' up to `bytes`; when the stamp and sender alone are already
    // longer, the text is left longer than `bytes`.
    std::string text = std::to_string(nanoseconds(now)) + " " + std::to_string(sender) + " ";
    if (static_cast<int>(text.size()) < bytes) text.append(static_cast<std::size_t>(bytes) - text.size(), 'x');
    return text;
}

// Fails when the text does not start with a number followed by a space; the sender number ends at
// the first non-digit, so the 'x' padding after it is ignored.
bool parseStamp(std::string_view text, std::int64_t& sentNs, int& sender) {
    const char* end = text.data() + text.size();
    const auto [afterTime, timeError] = std::from_chars(text.data(), end, sentNs);
    if (timeError != std::errc() || afterTime == end || *afterTime != ' ') return false;
    return std::from_chars(afterTime + 1, end, sender).ec == std::errc();
}

} // namespace

void addLatencyFigures(FigureLine& line, const LatencyHistogram& latency) {
    // The histogram holds nanoseconds, so dividing by 1000 gives microseconds with one decimal.
    line.add("p50_us", static_cast<double>(latency.percentile(0.50)) / 1000, 1)
        .add("p99_us", static_cast<double>(latency.percentile(0.99)) / 1000, 1)
        .add("max_us", static_cast<double>(latency.max()) / 1000, 1);
}

void addExchangeFigures(FigureLine& line, const TrafficFigures& figures) {
    // When `seconds` is 0, `addQuotient` prints "na" for the rate instead of dividing by zero.
    const double messages = static_cast<double>(figures.deliveries);
    line.add("seconds", figures.seconds, 2)
        .add("messages", static_cast<long long>(figures.deliveries))
        .addQuotient("messages_per_s", messages, figures.seconds, 0);
    addLatencyFigures(line, figures.latency);
    // A server CPU time of -1 (unknown) makes each of these quotients print "na".
    line.addQuotient("cpu_us_per_message", figures.serverCpuSeconds * 1e6, messages, 3)
        .addQuotient("user_cpu_us_per_message", figures.serverUserCpuSeconds * 1e6, messages, 3)
        .addQuotient("server_cpu_percent", figures.serverCpuSeconds * 100, figures.seconds, 0);
}

int printRunLine(FigureLine& line, int lost, int failures, bool complete) {
    line.add("lost", lost).add("failures", failures).add("complete", complete ? "yes" : "no");
    line.print();
    return complete ? 0 : 1;
}

ChatTraffic::ChatTraffic(const TrafficSettings& settings, pid_t serverPid, Send send)
    : settings_(settings), serverPid_(serverPid), send_(std::move(send)),
      outstanding_(static_cast<std::size_t>(settings.senders), 0) {}

void ChatTraffic::start(Clock::time_point now) {
    sending_ = true;
    // Count mode measures from the start; duration mode opens the window after the warm-up, e.g.
    // warm-up 0.5 s and duration 3 s measure from now+0.5 s to now+3.5 s.
    if (settings_.messages > 0) beginMeasuring(now);
    else {
        measureFrom_ = now + secondsAsDuration(settings_.warmup);
        measureUntil_ = measureFrom_ + secondsAsDuration(settings_.duration);
    }
    // Window mode sends `window` messages from every sender at once, e.g. 2 senders with a window
    // of 3 send 6; rate mode leaves all sending to `onTurn`.
    if (settings_.rate > 0) nextRateSend_ = now;
    else
        for (int sender = 0; sender < settings_.senders; ++sender)
            for (int slot = 0; slot < settings_.window; ++slot) sendFrom(sender, now);
}

bool ChatTraffic::measuring(Clock::time_point when) const {
    // In count mode every arrival after the start is measured, whatever its time.
    if (settings_.messages > 0) return measuringStarted_;
    return when >= measureFrom_ && when < measureUntil_;
}

void ChatTraffic::beginMeasuring(Clock::time_point now) {
    measuringStarted_ = true;
    measureFrom_ = now;
    // The server's CPU is read only when a pid is known; `endMeasuring` takes a second reading
    // only when this first one has a non-negative user time.
    if (serverPid_ > 0) cpuAtStart_ = cpuTimes(serverPid_);
}

void ChatTraffic::endMeasuring(Clock::time_point now) {
    measuringEnded_ = true;
    figures_.seconds = std::chrono::duration<double>(now - measureFrom_).count();
    const CpuTimes atEnd = cpuAtStart_.user >= 0 ? cpuTimes(serverPid_) : CpuTimes{};
    if (atEnd.user >= 0) {
        figures_.serverUserCpuSeconds = atEnd.user - cpuAtStart_.user;
        figures_.serverCpuSeconds = figures_.serverUserCpuSeconds + atEnd.system - cpuAtStart_.system;
    }
}

void ChatTraffic::sendFrom(int sender, Clock::time_point now) {
    // In count mode sending stops for good once `messages` have gone out in all.
    if (settings_.messages > 0 && sentInAll_ >= settings_.messages) {
        sending_ = false;
        return;
    }
    ++sentInAll_;
    ++outstanding_[static_cast<std::size_t>(sender)];
    send_(sender, stampedText(sender, now, settings_.textBytes));
}

void ChatTraffic::onMessage(int receiver, std::string_view text, Clock::time_point arrival) {
    std::int64_t sentNs = 0;
    int sender = 0;
    // Texts without a valid stamp or from a sender outside 0..senders-1 are ignored.
    if (!parseStamp(text, sentNs, sender) || sender < 0 || sender >= settings_.senders) return;
    ++arrivedInAll_;
    const bool echo = receiver == sender;
    // With `echoCounts` false, a sender's own message is left out of deliveries and latencies.
    if (measuring(arrival) && (!echo || settings_.echoCounts)) {
        ++figures_.deliveries;
        figures_.latency.add(nanoseconds(arrival) - sentNs);
    }
    if (!echo) return;
    // Only the echo back to the sender frees its window place.
    --outstanding_[static_cast<std::size_t>(sender)];
    if (measuring(arrival)) ++figures_.sent;
    // Window mode refills the freed place right away, so each sender always has up to `window`
    // messages on the way.
    if (sending_ && settings_.rate <= 0) sendFrom(sender, arrival);
}

Clock::time_point ChatTraffic::onTurn(Clock::time_point now) {
    if (settings_.messages == 0) {
        // Measuring starts at the scheduled time rather than `now`, so a late turn neither shifts
        // nor shortens the window.
        if (!measuringStarted_ && now >= measureFrom_) beginMeasuring(measureFrom_);
        if (measuringStarted_ && !measuringEnded_ && now >= measureUntil_) {
            endMeasuring(measureUntil_);
            sending_ = false;
        }
    }
    Clock::time_point wake = measuringStarted_ ? measureUntil_ : measureFrom_;
    if (sending_ && settings_.rate > 0) {
        const auto interval = secondsAsDuration(1.0 / settings_.rate);
        // Sends every message that has fallen due since the last turn, round-robin over the
        // senders; e.g. at 1000 per second and a turn 3.5 ms after `nextRateSend_`, four messages
        // go out.
        for (; sending_ && nextRateSend_ <= now; nextRateSend_ += interval) {
            sendFrom(nextRateSender_, now);
            nextRateSender_ = (nextRateSender_ + 1) % settings_.senders;
        }
        wake = std::min(wake, nextRateSend_);
    }
    // Once measuring has ended no further wake-up is needed.
    return measuringEnded_ ? Clock::time_point::max() : wake;
}

void ChatTraffic::stop(Clock::time_point now) {
    sending_ = false;
    // The end is clamped to `measureUntil_`, so a stop after the window closes does not stretch
    // the measured seconds.
    if (measuringStarted_ && !measuringEnded_) endMeasuring(std::min(now, measureUntil_));
}

bool ChatTraffic::finished() const {
    if (sending_) return false;
    for (const int count : outstanding_)
        if (count > 0) return false;
    if (settings_.messages == 0) return true;
    // Each message is expected at every receiver, e.g. 100 messages with 3 receivers need 300
    // arrivals.
    return arrivedInAll_ >= static_cast<std::uint64_t>(settings_.messages * settings_.receivers);
}

} // namespace nalo::bench
