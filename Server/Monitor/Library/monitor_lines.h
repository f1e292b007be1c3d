#pragma once
#include "Monitor/Library/monitor_targets.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The lines the watchdog writes to Monitor.log, and the figures it reads from the server's
// metrics text. Everything read from the network is shown through printable().
namespace nalo::monitor {

// One sample of the metrics text: "nalotalk_sessions{kind=\"network\"} 3".
struct Figure {
    std::string name;  // with its labels
    std::string value;
};

// The samples of a Prometheus text; comments, blank and malformed lines are skipped.
std::vector<Figure> parseFigures(std::string_view text);

// The value of the sample named `name` (labels included), or "?" when it is missing.
std::string figureValue(const std::vector<Figure>& figures, std::string_view name);

// "running=1 logged_on=2 calls=0 sessions=3": the figures of a check line.
std::string figuresSummary(const std::vector<Figure>& figures);

// The bytes of `text` with control bytes shown as '?' and at most `limit` of them kept
// ("..." marks the cut): a hostile answer cannot break or flood the log.
std::string printable(std::string_view text, std::size_t limit = 200);

// "YYYY/MM/DD hh:mm:ss" in local time.
std::string timeStamp(std::time_t when);

// How one step of a check went: what it read, or why it failed.
struct StepResult {
    bool ok = false;
    std::string text;  // the greeting or the figures' summary; else the failure
};

// A greeting counts when it is the server's welcome ("+OK ..."); a paused server's refusal
// ("-ERR 201,...") or any other line makes the step fail, showing the line.
StepResult greetingCheck(StepResult read);

struct CheckResult {
    std::time_t when = 0;
    Endpoint chat;
    StepResult greeting;
    Endpoint automation;
    StepResult figures;
    bool ok() const { return greeting.ok && figures.ok; }
};

// The check's line, without its line end:
// "<time> OK chat 127.0.0.1:2222 "+OK Welcome ..."; figures 127.0.0.1:2223 running=1 ..."
// or "<time> FAILED chat 127.0.0.1:2222 cannot connect: Connection refused; figures ...".
std::string checkLine(const CheckResult& result);

} // namespace nalo::monitor
