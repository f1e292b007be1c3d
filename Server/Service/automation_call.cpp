/*
 * Turns a JSON request body into the five pointer-sized argument words of a kernel call, and turns
 * the call's result back into JSON. prepare() fills the words in order and gives up at the first
 * argument that is wrong. Each word then points into texts_ or output_ of the same object, carries
 * an integer itself, or stays null. After the kernel has run, answer() reads either the integer
 * result or the NUL-ended text left in the output buffer.
 */
#include "Service/automation_call.h"

#include "Platform/shift_jis.h"
#include "Service/bcm_escape.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

namespace nalo::service {
namespace {

// The integer travels as the word's own value, not as a pointer to a stored number.
char* integerWord(int value) { return reinterpret_cast<char*>(static_cast<std::intptr_t>(value)); }

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

} // namespace

std::optional<int> integerArgument(const json::Value& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // Unsigned JSON numbers above INT_MAX, such as 3000000000, are refused rather than
        // wrapped.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
        return static_cast<int>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return std::nullopt;
        return static_cast<int>(number);
    }
    // Floating numbers such as 1.5 are neither unsigned nor integer, and they end here as well.
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const char* first = text.data();
    const char* last = first + text.size();
    // An optional sign and decimal digits, nothing else (no blanks, no "0x").
    if (first != last && *first == '+') ++first;
    if (first == last || !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '-')) return std::nullopt;
    // A minus after a skipped plus, as in "+-7", is refused; "-7" and "+7" both go on to
    // from_chars.
    if (*first == '-' && text.front() == '+') return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(first, last, number);
    // Out-of-range text such as "99999999999" sets an error, and trailing characters such as "7x"
    // leave end short of last.
    if (error != std::errc() || end != last) return std::nullopt;
    return number;
}

std::unique_ptr<AutomationCall> AutomationCall::prepare(const Method& method, const json::Value& body,
                                                        std::string& error) {
    std::unique_ptr<AutomationCall> call(new AutomationCall(method));
    for (std::size_t index = 0; index < call->words_.size(); ++index) {
        if (!call->fillWord(index, body, error)) return nullptr;
    }
    return call;
}

bool AutomationCall::fillWord(std::size_t index, const json::Value& body, std::string& error) {
    const Word& word = method_.words[index];
    std::string& text = texts_[index];
    if (word.kind == WordKind::Unused) {
        words_[index] = text.data();  // the empty text
        return true;
    }
    if (word.kind == WordKind::Output) {
        // The buffer starts zero-filled at the method's outputBytes, so a kernel that writes
        // nothing leaves an empty text.
        output_.assign(method_.outputBytes, '\0');
        words_[index] = output_.data();
        return true;
    }
    const auto found = body.find(word.name);
    if (found == body.end() || found->is_null()) return true;  // the null word
    // For both kinds, 42 and "42" give 42: an Integer word carries 42 itself, and a DecimalText
    // word points at the text "42" kept in texts_.
    if (word.kind == WordKind::Integer || word.kind == WordKind::DecimalText) {
        const std::optional<int> number = integerArgument(*found);
        if (!number) {
            error = quoted(word.name) + " must be an integer";
            return false;
        }
        if (word.kind == WordKind::Integer) {
            words_[index] = integerWord(*number);
        } else {
            text = std::to_string(*number);
            words_[index] = text.data();
        }
        return true;
    }
    if (!found->is_string()) {
        error = quoted(word.name) + " must be a string";
        return false;
    }
    std::optional<std::string> shiftJis = platform::sjis::fromUtf8Strict(found->get_ref<const std::string&>());
    // A NUL would end the text early inside the kernel: it cannot be passed either.
    if (!shiftJis || shiftJis->find('\0') != std::string::npos) {
        error = quoted(word.name) + " cannot be written in Shift_JIS";
        return false;
    }
    text = word.kind == WordKind::EscapedMessage ? escapeBroadcastMessage(*shiftJis) : std::move(*shiftJis);
    words_[index] = text.data();
    return true;
}

std::string AutomationCall::outputText() const {
    if (output_.empty()) return {};
    // strnlen stops at the buffer's end when the kernel left no NUL, so the text never reads past
    // output_.
    return std::string(output_.data(), strnlen(output_.data(), output_.size()));
}

json::Value AutomationCall::answer(int result) const {
    switch (method_.result) {
    case ResultKind::Text: return platform::sjis::toUtf8(outputText());
    case ResultKind::Number: return result;
    case ResultKind::NumberAsText: return std::to_string(result);
    }
    return nullptr;
}

} // namespace nalo::service
