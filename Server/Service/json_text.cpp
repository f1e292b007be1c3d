#include "Service/json_text.h"

namespace nalo::service::json {
namespace {

bool blank(std::string_view body) { return body.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string dump(const Value& value) {
    // A text that is not UTF-8 never reaches here; should one, it is mended, not thrown.
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

} // namespace

std::optional<Value> parseObject(std::string_view body) {
    if (blank(body)) return Value::object();
    Value value = Value::parse(body.begin(), body.end(), nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::string result(const Value& value) { return dump({{"result", value}}); }
std::string error(std::string_view text) { return dump({{"error", text}}); }

} // namespace nalo::service::json
