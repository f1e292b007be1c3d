#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The texts of an automation call as the command-line client sends and reads them: the
// JSON body built from Name=Value arguments, and the printed outcome of an answer.
namespace nalo::service {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// The argument names that the method table declares as integers.
bool isIntegerArgument(std::string_view name);

// A method name that can go into the request path as it is (letters, digits, '_').
bool isMethodName(std::string_view name);

// The JSON object of the arguments: a decimal value of an integer argument becomes a JSON
// number, everything else a string. nullopt (and `error`) when a text is not UTF-8.
std::optional<std::string> requestBody(const NamedValues& arguments, std::string& error);

// What the client prints: the result (succeeded) or the error text.
struct Outcome {
    bool succeeded = false;
    std::string text;
};

// The outcome of an HTTP answer: {"result": ...} with a 2xx status succeeds (a string as
// it is, anything else as JSON text); {"error": "..."} gives its text; anything else says
// what came back.
Outcome readAnswer(unsigned status, std::string_view body);

} // namespace nalo::service
