#pragma once
#include <string>
#include <string_view>
#include <vector>

// The texts of the web-chat endpoint: a relay session's output (Shift_JIS lines ending in
// CR LF) as the browser's lines (UTF-8, no line ends), and the JSON answers.
namespace nalo::service::web_chat {

inline constexpr std::string_view kCloseLine = "#close\r\n";

// The lines of `output`, each converted to UTF-8, without its line end; a last line
// without one counts too.
std::vector<std::string> browserLines(std::string_view output);
// True when the output ends with the session's end.
bool endsWithClose(std::string_view output);

// {"lines": [...]} of the output's lines.
std::string linesAnswer(std::string_view output);
// {"error": "..."}.
std::string errorAnswer(std::string_view text);

// The value of `name` in the query of a request target, percent-decoded; empty when
// missing.
std::string queryValue(std::string_view target, std::string_view name);

// The client as the endpoint counts it: the last address of X-Forwarded-For when the
// request came from this machine (the web server that passes requests on), else the peer.
std::string clientAddress(std::string_view peerAddress, std::string_view forwardedFor);

} // namespace nalo::service::web_chat
