#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <string_view>

// The numbered functions through which the service host and web applications reach the
// running server: housekeeping jobs (extFunction) and the automation methods
// (comFunction). Both run on the loop thread.
namespace nalo::kernel::automation {

// The five argument words of a request. A word carries a Shift_JIS text (NUL-terminated;
// a null word counts as the empty text), an integer held in the word itself, or the
// caller's output buffer, as the code's table row says.
class Arguments {
public:
    Arguments(char* a1, char* a2, char* a3, char* a4, char* a5) : words_{a1, a2, a3, a4, a5} {}

    // Word n (1 to 5) as a text; empty for a null word.
    std::string_view text(int n) const;
    // Word n as the integer it carries.
    int number(int n) const;
    char* word(int n) const { return words_.at(static_cast<std::size_t>(n - 1)); }

private:
    std::array<char*, 5> words_;
};

// The caller's output buffer of a request, with the bytes it holds (NUL included).
class Output {
public:
    Output(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}

    // Writes at most capacity - 1 bytes of `value`, cut before a split double-byte
    // character, then NUL. Nothing when there is no buffer.
    void set(std::string_view value) const;

private:
    char* buffer_;
    std::size_t capacity_;
};

// The housekeeping jobs; always 1.
int extFunction(int code);

// The automation functions. Codes that wait for another machine (the web fetch) answer
// the empty text here: the loop thread never waits.
int comFunction(int code, const Arguments& arguments);

// The same, for a caller that can wait: `done` runs on the loop thread with the result,
// before this returns for most codes, later for those that wait for another machine.
// The output buffer must stay valid until `done` has run.
void comFunctionThen(int code, const Arguments& arguments, std::function<void(int result)> done);

// The bytes (NUL included) that a code writes at most into its output word; 0 when the
// code writes none.
std::size_t outputCapacity(int code);

} // namespace nalo::kernel::automation
