#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The comma-and-quote field reader with which every handler splits its argument text,
// and the quoting with which text fields are written into notification lines.
namespace nalo::kernel {

// Reads the field that starts at `position` and moves `position` past it and past a
// following comma. A field may be enclosed in double quotes, inside which two double
// quotes stand for one.
std::string readField(std::string_view text, std::size_t& position);

// The field with the given 0-based index, reading from the start of the text.
std::string fieldAt(std::string_view text, std::size_t index);

// The text in double quotes, each inner double quote doubled.
std::string quote(std::string_view text);
void appendQuoted(std::string& out, std::string_view text);

} // namespace nalo::kernel
