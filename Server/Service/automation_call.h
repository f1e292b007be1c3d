#pragma once
#include "Service/automation_methods.h"
#include "Service/json_text.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace nalo::service {

// One call of a kernel code with the five argument words built from a request body. It
// owns every text and the output buffer its words point to, so it must outlive the
// kernel's answer; it is neither copied nor moved, as the words point into it.
class AutomationCall {
public:
    // The call for `body` (a JSON object), or nullptr with the reason in `error` when an
    // argument has the wrong type or a text cannot be written in Shift_JIS.
    static std::unique_ptr<AutomationCall> prepare(const Method& method, const json::Value& body, std::string& error);

    AutomationCall(const AutomationCall&) = delete;
    AutomationCall& operator=(const AutomationCall&) = delete;

    const Method& method() const { return method_; }
    char* word(int n) const { return words_.at(static_cast<std::size_t>(n - 1)); }

    // The answer as the API gives it: the output text (UTF-8) or the integer result.
    json::Value answer(int result) const;
    // The text the kernel wrote into the output buffer (Shift_JIS), up to its NUL.
    std::string outputText() const;

private:
    explicit AutomationCall(const Method& method) : method_(method) {}
    // Fills word `index` from the body; false with the reason in `error`.
    bool fillWord(std::size_t index, const json::Value& body, std::string& error);

    const Method& method_;
    std::array<char*, 5> words_{};
    std::array<std::string, 5> texts_;
    std::vector<char> output_;
};

// An integer argument: a JSON number or a decimal text, within the range of int.
std::optional<int> integerArgument(const json::Value& value);

} // namespace nalo::service
