#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The methods of the automation API: for each, the kernel code it calls, what goes into
// the code's five argument words and what its answer is.
namespace nalo::service {

enum class WordKind {
    Unused,         // an empty text
    Text,           // a text argument, Shift_JIS
    Integer,        // an integer argument, carried in the word itself
    DecimalText,    // an integer argument, passed as its decimal text
    EscapedMessage, // a text argument, escaped as a broadcast message
    Output,         // the host's buffer for the code's text result
};

struct Word {
    WordKind kind = WordKind::Unused;
    std::string_view name = {};  // the argument's name in the request body
};

enum class ResultKind {
    Text,         // the text the code wrote into its buffer
    Number,       // the code's integer result
    NumberAsText  // the code's integer result as decimal text
};

struct Method {
    std::string_view name;
    int code;
    ResultKind result;
    std::array<Word, 5> words;
    std::size_t outputBytes;  // the buffer of the Output word, NUL included; 0 without one
};

// Every method, in the API's order.
std::span<const Method> automationMethods();
// The method of that name (exact case); nullptr when there is none.
const Method* findAutomationMethod(std::string_view name);

inline constexpr int kSendCommandCode = 136;

} // namespace nalo::service
