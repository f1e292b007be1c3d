#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The lexical layer of the agent script language: words, operator tokens and the class
// of a word. Every function reads one line at a byte position; a Shift_JIS double-byte
// character is always taken whole and is never a delimiter, operator or quote.
namespace nalo::kernel::agent {

// Keyword ids in the language's own numbering; `'` and `Rem` share the comment id.
enum class Keyword {
    None = 0,
    Comment = 1,
    Left, Right, Mid, Len, Asc, Chr, Val, Str, Rand,  // 2-10
    Quit,                                             // 11
    Goto, Gosub, Return,                              // 12-14
    If, ElseIf, Else, EndIf, End,                     // 15-19
    While, Wend,                                      // 20, 21
    Do, Loop,                                         // 22, 23
    For, Next,                                        // 24, 25
    Exit,                                             // 26
    Sleep, SetChat,                                   // 27, 28
    GetChat, Transfer, WaitForTransferResult,         // 29-31
    Prototype, LoadDLL, FreeDLL, Shell, LeaveMessage, // 32-36
};

// Function keywords yield a value and may be followed by operators; statement keywords
// end the expression they stand in.
bool isFunctionKeyword(Keyword keyword);

enum class WordClass { Invalid, Keyword, StringLiteral, Label, Number, StringVariable, NumberVariable, Identifier };

struct WordInfo {
    WordClass wordClass = WordClass::Invalid;
    Keyword keyword = Keyword::None;
};

enum class OperatorToken {
    None,  // nothing that could be an operator: the position holds a word or the line's end
    Assign, Equal, NotEqual, And, Or, Less, Greater, LessOrEqual, GreaterOrEqual,
    Plus, Minus, Times, Divide, Comma, Open, Close,
    Unrecognised,
};

// Bytes of value 32 or less separate words.
constexpr bool isBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// Takes the word at `position` and moves past it (the delimiter after it stays unread).
std::string_view readWord(std::string_view line, std::size_t& position);

// Takes the operator token at `position` and moves past it; None leaves `position` as it is.
OperatorToken readOperator(std::string_view line, std::size_t& position);

WordInfo classifyWord(std::string_view word);

// The keyword that is the first word of a line (None when the first word is no keyword).
Keyword firstWordKeyword(std::string_view line);

// The label name of a line whose first word is a label (the word without its ':'), else empty.
std::string_view lineLabel(std::string_view line);

// The text of a string literal word: without its enclosing quotes, doubled quotes made single.
std::string stringLiteralText(std::string_view word);

} // namespace nalo::kernel::agent
