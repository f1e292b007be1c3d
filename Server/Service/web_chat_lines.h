#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The texts of the web-chat endpoint: a relay session's output (Shift_JIS lines ending in
// CR LF) as the browser's lines (UTF-8, no line ends), and the JSON answers.
namespace nalo::service::web_chat {

inline constexpr std::string_view kCloseLine = "#close\r\n";
// The longest command line a browser may send, in bytes of UTF-8.
inline constexpr std::size_t kMaxLineBytes = 4096;

// The lines of `output`, each converted to UTF-8, without its line end; a last line
// without one counts too.
std::vector<std::string> browserLines(std::string_view output);
// Calls `take` with each line of `output` in UTF-8, without its line end; `scratch` holds
// a converted line (a line of ASCII is passed as it is).
template <class Take>
void forEachBrowserLine(std::string_view output, std::string& scratch, Take take);

// True when the output ends with the session's end.
bool endsWithClose(std::string_view output);

// {"lines": [...]} of the output's lines; with "seq" when given.
std::string linesAnswer(std::string_view output, std::optional<std::uint64_t> seq = std::nullopt);
// Calls `take` with each line of `output`, its line end included; a last line without
// one counts too.
template <class Take>
void forEachLine(std::string_view output, Take take);
std::uint64_t lineCount(std::string_view output);
// {"error": "..."}.
std::string errorAnswer(std::string_view text);

// The value of `name` in the query of a request target, percent-decoded; empty when
// missing.
std::string queryValue(std::string_view target, std::string_view name);

// A count written in decimal digits alone; nullopt for anything else, or one too large.
std::optional<std::uint64_t> counterValue(std::string_view text);

// The client as the endpoint counts it: the last address of X-Forwarded-For when the
// request came from this machine (the web server that passes requests on), else the peer.
std::string clientAddress(std::string_view peerAddress, std::string_view forwardedFor);

bool isAscii(std::string_view text);
std::string& toUtf8Into(std::string_view shiftJis, std::string& out);

template <class Take>
void forEachLine(std::string_view output, Take take) {
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        const std::size_t size = end == std::string_view::npos ? output.size() : end + 1;
        take(output.substr(0, size));
        output.remove_prefix(size);
    }
}

template <class Take>
void forEachBrowserLine(std::string_view output, std::string& scratch, Take take) {
    while (!output.empty()) {
        const std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        take(isAscii(line) ? line : std::string_view(toUtf8Into(line, scratch)));
        if (end == std::string_view::npos) break;
        output.remove_prefix(end + 1);
    }
}

} // namespace nalo::service::web_chat
