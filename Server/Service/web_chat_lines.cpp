/*
 * Text helpers for the web-chat endpoint: percent-decoding and query lookup for request targets,
 * strict decimal parsing, choosing the client address behind a local forwarder, and turning relay
 * output into UTF-8 lines and JSON answers. The line splitting is in the header's templates; this
 * file gives them the ASCII test and the Shift_JIS conversion they call.
 */
#include "Service/web_chat_lines.h"

#include "Platform/shift_jis.h"
#include "Service/json_text.h"

#include <boost/algorithm/string/trim.hpp>

#include <charconv>

namespace nalo::service::web_chat {
namespace {

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

// '+' becomes a space and a valid %XX one byte; a '%' without two hex digits after it is kept as
// it is, e.g. "a+%41" gives "a A" while "a%2G" stays "a%2G".
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '+') {
            decoded += ' ';
        } else if (text[at] == '%' && at + 2 < text.size() && hexValue(text[at + 1]) >= 0 &&
                   hexValue(text[at + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
            at += 2;
        } else {
            decoded += text[at];
        }
    }
    return decoded;
}

bool isLoopback(std::string_view address) {
    return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

} // namespace

bool isAscii(std::string_view text) {
    for (const char byte : text)
        if (static_cast<unsigned char>(byte) >= 0x80) return false;
    return true;
}

// Returns the caller's buffer so a line can be viewed from it until the next conversion overwrites
// it.
std::string& toUtf8Into(std::string_view shiftJis, std::string& out) { return out = platform::sjis::toUtf8(shiftJis); }

std::vector<std::string> browserLines(std::string_view output) {
    std::vector<std::string> lines;
    std::string scratch;
    forEachBrowserLine(output, scratch, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

bool endsWithClose(std::string_view output) { return output.ends_with(kCloseLine); }

std::string linesAnswer(std::string_view output, std::optional<std::uint64_t> seq) {
    json::Value lines = json::Value::array();
    for (std::string& line : browserLines(output)) lines.push_back(std::move(line));
    json::Value answer{{"lines", std::move(lines)}};
    if (seq) answer["seq"] = *seq;
    // Invalid UTF-8 in a line is replaced in the JSON instead of making dump throw.
    return answer.dump(-1, ' ', false, json::Value::error_handler_t::replace);
}

std::uint64_t lineCount(std::string_view output) {
    std::uint64_t count = 0;
    forEachLine(output, [&](std::string_view) { ++count; });
    return count;
}

std::string errorAnswer(std::string_view text) { return json::error(text); }

// Walks the '&'-separated pairs after '?', decoding each name before comparing; the first match
// wins and a name with no '=' gives empty text, e.g. "?key=a%20b&ack=3" with name "key" gives "a
// b".
std::string queryValue(std::string_view target, std::string_view name) {
    const std::size_t question = target.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = target.substr(question + 1);
    while (!query.empty()) {
        const std::size_t end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (percentDecoded(pair.substr(0, equals)) == name)
            return equals == std::string_view::npos ? std::string() : percentDecoded(pair.substr(equals + 1));
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return {};
}

std::optional<std::uint64_t> counterValue(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, a leading '-', trailing characters or a value past the uint64 range all give
    // nullopt, e.g. "12" gives 12 while "12x" and "" give nullopt.
    if (text.empty() || text.front() == '-' || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string clientAddress(std::string_view peerAddress, std::string_view forwardedFor) {
    // X-Forwarded-For is used only when the peer is a loopback address; then its last
    // comma-separated entry is taken and trimmed, e.g. "x, y" gives "y".
    if (!isLoopback(peerAddress) || forwardedFor.empty()) return std::string(peerAddress);
    const std::size_t comma = forwardedFor.rfind(',');
    std::string last(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    boost::algorithm::trim(last);
    // An entry that trims to nothing falls back to the peer.
    return last.empty() ? std::string(peerAddress) : last;
}

} // namespace nalo::service::web_chat
