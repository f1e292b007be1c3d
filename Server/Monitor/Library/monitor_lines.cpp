/*
 * Formats what the watchdog logs and reads the server's Prometheus metrics text. parseFigures
 * splits the text into name and value pairs, figureValue looks one of them up, and figuresSummary
 * picks four for the check line. checkLine joins a time stamp, the two endpoints and the two step
 * results into one line. Text that came from the network passes through printable on its way into
 * a line.
 */
#include "Monitor/Library/monitor_lines.h"

#include "Platform/clock.h"

#include <array>
#include <string_view>
#include <utility>
#include <cstdio>

namespace nalo::monitor {
namespace {

// The figures of a check line: its label and the sample it shows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSummaryFigures{{
    {"running", "nalotalk_running"},
    {"logged_on", "nalotalk_logged_on"},
    {"calls", "nalotalk_calls"},
    {"sessions", "nalotalk_sessions{kind=\"network\"}"},
}};

// Trims blanks and tabs at both ends, but a carriage return only at the end, so CRLF lines parse
// like LF ones.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::string stepText(const StepResult& step, bool quoted) {
    const std::string text = printable(step.text);
    // Only a successful step's text is quoted, so a greeting appears in quotes and a failure
    // reason does not.
    return step.ok && quoted ? "\"" + text + "\"" : text;
}

} // namespace

std::vector<Figure> parseFigures(std::string_view text) {
    std::vector<Figure> figures;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a newline is still taken, and the loop ends once the text runs out.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Skips blank lines and "#" lines such as HELP and TYPE.
        if (line.empty() || line.front() == '#') continue;
        // The value follows the last blank; a label value may hold blanks of its own.
        const std::size_t blank = line.find_last_of(" \t");
        // A line with no blank has no value and is skipped.
        if (blank == std::string_view::npos) continue;
        const std::string_view name = trimmed(line.substr(0, blank));
        if (name.empty()) continue;
        // For example, nalotalk_sessions{kind="network"} 3 gives the name
        // nalotalk_sessions{kind="network"} and the value "3".
        figures.push_back({std::string(name), std::string(line.substr(blank + 1))});
    }
    return figures;
}

std::string figureValue(const std::vector<Figure>& figures, std::string_view name) {
    // The first sample with the name wins; a duplicate later in the text is never returned.
    for (const Figure& figure : figures)
        if (figure.name == name) return figure.value;
    return "?";
}

std::string figuresSummary(const std::vector<Figure>& figures) {
    std::string summary;
    for (const auto& [label, name] : kSummaryFigures) {
        if (!summary.empty()) summary += ' ';
        // Each value is cut to 24 printable bytes, and a missing sample shows as "?", as in
        // "running=1 logged_on=? calls=0 sessions=3".
        summary.append(label).append(1, '=').append(printable(figureValue(figures, name), 24));
    }
    return summary;
}

StepResult greetingCheck(StepResult read) {
    // A failed read passes through unchanged; only a successful read whose line lacks "+OK" is
    // turned into a failure.
    if (read.ok && !read.text.starts_with("+OK")) return {false, "answered \"" + read.text + "\""};
    return read;
}

std::string printable(std::string_view text, std::size_t limit) {
    std::string shown;
    for (const char c : text.substr(0, limit)) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0 to 31 and 127 become '?', while bytes of 128 and above are kept, so multi-byte
        // text stays whole except where the cut falls.
        shown.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
    }
    // The "..." is added only when bytes were cut, so a text of exactly `limit` bytes shows in
    // full.
    if (text.size() > limit) shown += "...";
    return shown;
}

std::string timeStamp(std::time_t when) {
    const std::tm local = platform::clock::localTime(when);
    char text[80];  // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string checkLine(const CheckResult& result) {
    return timeStamp(result.when) + (result.ok() ? " OK" : " FAILED") + " chat " + result.chat.text() + " " +
           stepText(result.greeting, true) + "; figures " + result.automation.text() + " " +
           stepText(result.figures, false);
}

} // namespace nalo::monitor
