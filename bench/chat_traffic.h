#pragma once
// Chat messages between members of a crowd, measured. Each text carries its send time
// (steady clock, ns) and its sender, so a receiver knows the latency and a sender knows
// when its own message has come back ("delivered back"), which frees a place in its
// window. In rate mode the senders send R messages per second in all, whatever comes
// back. Figures count what arrives between the end of the warm-up and the end of the
// measuring time; in count mode every message counts.
#include "figure_line.h"
#include "latency_histogram.h"
#include "line_loop.h"
#include "process_figures.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::bench {

struct TrafficSettings {
    int senders = 1;
    int window = 1;
    double rate = 0;       // messages per second in all; 0: window mode
    long messages = 0;     // 0: run for the duration
    double warmup = 0.5;   // seconds
    double duration = 3;   // seconds
    int textBytes = 32;
    bool echoCounts = true;  // a sender's own message counts as a delivery
    int receivers = 1;       // clients that receive each message, the sender included
};

struct TrafficFigures {
    double seconds = 0;
    std::uint64_t sent = 0;        // messages whose echo came back in the measuring time
    std::uint64_t deliveries = 0;
    LatencyHistogram latency;
    double serverCpuSeconds = -1;      // -1: unknown
    double serverUserCpuSeconds = -1;  // the part spent in the server's own code
};

// p50_us, p99_us and max_us of the latencies.
void addLatencyFigures(FigureLine& line, const LatencyHistogram& latency);
// The figures of an exchange: its length, messages, rate, latencies and server CPU.
void addExchangeFigures(FigureLine& line, const TrafficFigures& figures);
// Adds how the run ended, prints the line and returns the scenario's exit code.
int printRunLine(FigureLine& line, int lost, int failures, bool complete);

class ChatTraffic {
public:
    using Send = std::function<void(int sender, const std::string& text)>;
    ChatTraffic(const TrafficSettings& settings, pid_t serverPid, Send send);

    void start(Clock::time_point now);
    // A chat text that arrived at client `receiver` at `arrival`.
    void onMessage(int receiver, std::string_view text, Clock::time_point arrival);
    // Sends what is due; returns when it wants to be called again.
    Clock::time_point onTurn(Clock::time_point now);
    // Sending has ended and every message has come back (in count mode: every delivery
    // has arrived).
    bool finished() const;
    bool sending() const { return sending_; }
    // Ends sending and, in count mode, the measuring time.
    void stop(Clock::time_point now);
    const TrafficFigures& figures() const { return figures_; }

private:
    void sendFrom(int sender, Clock::time_point now);
    void beginMeasuring(Clock::time_point now);
    void endMeasuring(Clock::time_point now);
    bool measuring(Clock::time_point when) const;

    TrafficSettings settings_;
    pid_t serverPid_;
    Send send_;
    std::vector<int> outstanding_;
    bool sending_ = false;
    long sentInAll_ = 0;
    std::uint64_t arrivedInAll_ = 0;
    Clock::time_point measureFrom_ = Clock::time_point::max(), measureUntil_ = Clock::time_point::max();
    bool measuringStarted_ = false, measuringEnded_ = false;
    CpuTimes cpuAtStart_;
    Clock::time_point nextRateSend_{};
    int nextRateSender_ = 0;
    TrafficFigures figures_;
};

} // namespace nalo::bench
