/*
 * Splits a script line into words and operator tokens and classifies words, stepping over a
 * Shift_JIS double-byte character as one unit by its lead byte. readWord and readOperator advance
 * the same position through a line, so a caller alternates them. classifyWord matches the keyword
 * table case-insensitively first and only then falls back to the shape of the word.
 * firstWordKeyword and lineLabel apply readWord and classifyWord to a line's start, and
 * stringLiteralText unquotes a word already classed as a string literal.
 */
#include "Kernel/agent/script_words.h"

#include "Platform/shift_jis.h"

#include <algorithm>
#include <array>

namespace nalo::kernel::agent {

namespace sjis = nalo::platform::sjis;

namespace {

struct KeywordName {
    std::string_view name;
    Keyword keyword;
};

// Searched in order with a case-insensitive match, so "IF" and "if" both give Keyword::If; two
// spellings map to Comment.
constexpr std::array<KeywordName, 37> kKeywords{{
    {"'", Keyword::Comment}, {"Rem", Keyword::Comment},
    {"Left", Keyword::Left}, {"Right", Keyword::Right}, {"Mid", Keyword::Mid}, {"Len", Keyword::Len},
    {"Asc", Keyword::Asc}, {"Chr", Keyword::Chr}, {"Val", Keyword::Val}, {"Str", Keyword::Str},
    {"Rand", Keyword::Rand}, {"Quit", Keyword::Quit}, {"Goto", Keyword::Goto}, {"Gosub", Keyword::Gosub},
    {"Return", Keyword::Return}, {"If", Keyword::If}, {"ElseIf", Keyword::ElseIf}, {"Else", Keyword::Else},
    {"EndIf", Keyword::EndIf}, {"End", Keyword::End}, {"While", Keyword::While}, {"Wend", Keyword::Wend},
    {"Do", Keyword::Do}, {"Loop", Keyword::Loop}, {"For", Keyword::For}, {"Next", Keyword::Next},
    {"Exit", Keyword::Exit}, {"Sleep", Keyword::Sleep}, {"SetChat", Keyword::SetChat},
    {"GetChat", Keyword::GetChat}, {"Transfer", Keyword::Transfer},
    {"WaitForTransferResult", Keyword::WaitForTransferResult}, {"Prototype", Keyword::Prototype},
    {"LoadDLL", Keyword::LoadDLL}, {"FreeDLL", Keyword::FreeDLL}, {"Shell", Keyword::Shell},
    {"LeaveMessage", Keyword::LeaveMessage},
}};

constexpr bool isOperatorByte(char c) {
    return std::string_view("=!&|+-*/<>").find(c) != std::string_view::npos;
}
constexpr bool isPunctuation(char c) { return c == ',' || c == '(' || c == ')'; }
constexpr bool isDelimiter(char c) { return isBlankByte(c) || isOperatorByte(c) || isPunctuation(c); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isIdentifierByte(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isLeadByte(char c) { return sjis::isLeadByte(static_cast<std::uint8_t>(c)); }

// Moves past one character: a double-byte character takes two bytes (one at the line's end).
void stepCharacter(std::string_view line, std::size_t& position) {
    position = std::min(line.size(), position + (isLeadByte(line[position]) ? 2 : 1));
}

// From just after an opening quote: past the closing quote, or to the line's end when
// there is none. Two quotes in a row stay inside the string.
void skipString(std::string_view line, std::size_t& position) {
    while (position < line.size()) {
        if (line[position] != '"') {
            stepCharacter(line, position);
        } else if (position + 1 < line.size() && line[position + 1] == '"') {
            position += 2;
        } else {
            ++position;
            return;
        }
    }
}

void skipBlanks(std::string_view line, std::size_t& position) {
    while (position < line.size() && isBlankByte(line[position])) ++position;
}

OperatorToken tokenOf(std::string_view token) {
    struct TokenName {
        std::string_view text;
        OperatorToken token;
    };
    static constexpr std::array<TokenName, 16> kTokens{{
        {"=", OperatorToken::Assign}, {"==", OperatorToken::Equal}, {"!=", OperatorToken::NotEqual},
        {"&&", OperatorToken::And}, {"||", OperatorToken::Or}, {"<", OperatorToken::Less},
        {">", OperatorToken::Greater}, {"<=", OperatorToken::LessOrEqual}, {">=", OperatorToken::GreaterOrEqual},
        {"+", OperatorToken::Plus}, {"-", OperatorToken::Minus}, {"*", OperatorToken::Times},
        {"/", OperatorToken::Divide}, {",", OperatorToken::Comma}, {"(", OperatorToken::Open},
        {")", OperatorToken::Close},
    }};
    // A linear search on the exact text; a run of operator bytes not in the table, such as "=+",
    // gives Unrecognised.
    for (const auto& entry : kTokens)
        if (entry.text == token) return entry.token;
    return OperatorToken::Unrecognised;
}

WordClass classOfNonKeyword(std::string_view word) {
    // The word is not empty here because classifyWord returns early on an empty word; a lone quote
    // is Invalid since closing needs at least two bytes.
    if (word.front() == '"')
        return word.size() >= 2 && word.back() == '"' ? WordClass::StringLiteral : WordClass::Invalid;
    // The colon test comes before the digit test, so "10:" is Invalid rather than a number while
    // "start:" is a Label.
    if (word.back() == ':') return isDigit(word.front()) ? WordClass::Invalid : WordClass::Label;
    if (isDigit(word.front()))
        return std::all_of(word.begin(), word.end(), isDigit) ? WordClass::Number : WordClass::Invalid;
    // Only the first byte decides the variable kinds; the bytes after '$' or '#' are not checked.
    if (word.front() == '$') return WordClass::StringVariable;
    if (word.front() == '#') return WordClass::NumberVariable;
    return std::all_of(word.begin(), word.end(), isIdentifierByte) ? WordClass::Identifier : WordClass::Invalid;
}

} // namespace

bool isFunctionKeyword(Keyword keyword) {
    const int id = static_cast<int>(keyword);
    // The ranges follow the header's numbering: 2 to 10 are Left through Rand, 29 to 36 are
    // GetChat through LeaveMessage.
    return (id >= 2 && id <= 10) || (id >= 29 && id <= 36);
}

std::string_view readWord(std::string_view line, std::size_t& position) {
    skipBlanks(line, position);
    const std::size_t start = position;
    // The apostrophe is a word of its own even with text right after it, so "'note" yields "'" and
    // classifies as Comment.
    if (position < line.size() && line[position] == '\'') return line.substr(position++, 1);
    while (position < line.size() && !isDelimiter(line[position])) {
        // A quote inside a word takes everything up to its closing quote, delimiters included, so
        // "a b" in quotes stays one word.
        if (line[position] == '"') {
            ++position;
            skipString(line, position);
        } else {
            stepCharacter(line, position);
        }
    }
    return line.substr(start, position - start);
}

OperatorToken readOperator(std::string_view line, std::size_t& position) {
    std::size_t end = position;
    skipBlanks(line, end);
    if (end >= line.size()) return OperatorToken::None;
    const std::size_t start = end;
    if (isPunctuation(line[end])) {
        ++end;
    } else if (isOperatorByte(line[end])) {
        while (end < line.size() && isOperatorByte(line[end])) ++end;
        if (end < line.size() && isPunctuation(line[end])) ++end;
    } else {
        return OperatorToken::None;
    }
    position = end;
    return tokenOf(line.substr(start, end - start));
}

WordInfo classifyWord(std::string_view word) {
    if (word.empty()) return {};
    for (const auto& entry : kKeywords)
        if (sjis::equalsIgnoreCase(word, entry.name)) return {WordClass::Keyword, entry.keyword};
    return {classOfNonKeyword(word), Keyword::None};
}

Keyword firstWordKeyword(std::string_view line) {
    std::size_t position = 0;
    return classifyWord(readWord(line, position)).keyword;
}

std::string_view lineLabel(std::string_view line) {
    std::size_t position = 0;
    const std::string_view word = readWord(line, position);
    if (classifyWord(word).wordClass != WordClass::Label) return {};
    // A Label word ends in ':', so dropping its last byte leaves the name.
    return word.substr(0, word.size() - 1);
}

std::string stringLiteralText(std::string_view word) {
    // The word must be classed StringLiteral: at least two bytes, with a quote at each end.
    const std::string_view inner = word.substr(1, word.size() - 2);
    std::string text;
    text.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size();) {
        const std::size_t next = std::min(inner.size(), i + (isLeadByte(inner[i]) ? 2 : 1));
        text.append(inner, i, next - i);
        // On a quote followed by another the first is kept and the second skipped, so the inner
        // text a""b yields a"b.
        if (inner[i] == '"' && next < inner.size() && inner[next] == '"') i = next + 1;
        else i = next;
    }
    return text;
}

} // namespace nalo::kernel::agent
