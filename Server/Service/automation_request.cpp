/*
 * Turns the client's Name=Value arguments into the JSON request body and turns the server's HTTP
 * answer into the text that gets printed. The names in the integer list below become JSON numbers
 * when their value is a whole decimal. Every other argument stays a string.
 */
#include "Service/automation_request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace nalo::service {
namespace {

using nlohmann::json;

// These are the same seven names the method table declares through integer().
constexpr std::array<std::string_view, 7> kIntegerArguments = {"state", "nPos",  "nSex", "nAge",
                                                               "nArea", "nMust", "nItem"};

// Only a whole decimal parses: "-7" gives -7, while "", "-", "+7", "12a" and values beyond int64
// give nullopt.
std::optional<std::int64_t> decimal(std::string_view text) {
    if (text.empty() || (text[0] == '-' && text.size() == 1)) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string describeBody(std::string_view body) {
    constexpr std::size_t kShown = 200;
    if (body.empty()) return "an empty body";
    // Shows at most the first 200 bytes, with "..." added when the body is longer.
    return std::string(body.substr(0, kShown)) + (body.size() > kShown ? "..." : "");
}

} // namespace

bool isIntegerArgument(std::string_view name) {
    return std::find(kIntegerArguments.begin(), kIntegerArguments.end(), name) != kIntegerArguments.end();
}

bool isMethodName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::optional<std::string> requestBody(const NamedValues& arguments, std::string& error) {
    json body = json::object();
    for (const auto& [name, value] : arguments) {
        // A value that is not a decimal, such as nPos=abc, goes as the string "abc". A repeated
        // name keeps its last value.
        const auto number = isIntegerArgument(name) ? decimal(value) : std::nullopt;
        if (number) body[name] = *number;
        else body[name] = value;
    }
    try {
        // dump throws when a string is not valid UTF-8, which is the only failure caught here.
        return body.dump();
    } catch (const json::exception&) {
        error = "the arguments must be UTF-8 text";
        return std::nullopt;
    }
}

Outcome readAnswer(unsigned status, std::string_view body) {
    // Bad JSON does not throw and is not an object, so it falls through to the generic message.
    const json answer = json::parse(body, nullptr, false);
    const bool success = status >= 200 && status < 300;
    if (answer.is_object()) {
        if (success && answer.contains("result")) {
            const json& result = answer["result"];
            // A non-string result is printed as JSON, so 5 prints "5" and an object prints its
            // JSON text.
            return {true, result.is_string() ? result.get<std::string>() : result.dump()};
        }
        // Reached on a non-2xx status, or on a 2xx without "result". An "error" that is not a
        // string is ignored.
        if (const auto error = answer.find("error"); error != answer.end() && error->is_string()) {
            return {false, error->get<std::string>()};
        }
    }
    // For example, "the server answered HTTP 502 with an empty body".
    return {false, "the server answered HTTP " + std::to_string(status) + " with " + describeBody(body)};
}

} // namespace nalo::service
