#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The JSON texts of the automation API.
namespace nalo::service::json {

using Value = nlohmann::json;

// The request body as an object; an empty body counts as {}. nullopt when the body is
// not a JSON object (or not well-formed UTF-8).
std::optional<Value> parseObject(std::string_view body);

// {"result": ...} and {"error": "..."}. Texts are UTF-8.
std::string result(const Value& value);
std::string error(std::string_view text);

} // namespace nalo::service::json
