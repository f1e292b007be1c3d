/*
 * Splits comma-separated argument text into fields, and quotes text for output. readField advances
 * a caller-held position over blanks, one field and a trailing comma, so repeated calls walk the
 * fields in order. A field is either bare or in double quotes with doubled quotes as escapes.
 * fieldAt walks the same way from position zero. quote and appendQuoted do the reverse, doubling
 * inner quotes.
 */
#include "Kernel/core/fields.h"

#include "Kernel/core/text.h"

namespace nalo::kernel {
namespace {

void skipBlanks(std::string_view text, std::size_t& position) {
    while (position < text.size() && isBlank(text[position])) ++position;
}

std::string readQuoted(std::string_view text, std::size_t& position) {
    std::string field;
    ++position;  // opening quote
    while (position < text.size()) {
        // Example: "a""b",x yields a"b and stops after the closing quote. A quote that is never
        // closed takes the rest of the text.
        const char c = text[position++];
        if (c != '"') {
            field += c;
        } else if (position < text.size() && text[position] == '"') {
            field += '"';
            ++position;
        } else {
            break;
        }
    }
    return field;
}

} // namespace

std::string readField(std::string_view text, std::size_t& position) {
    skipBlanks(text, position);
    // At the end, the position is clamped to the size and the field is empty. Further calls keep
    // returning empty fields.
    if (position >= text.size()) {
        position = text.size();
        return {};
    }
    // An empty field, as between the two commas of "a,,b".
    if (text[position] == ',') {
        ++position;
        return {};
    }
    std::string field;
    if (text[position] == '"') {
        field = readQuoted(text, position);
    } else {
        const std::size_t comma = text.find(',', position);
        const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
        // Only leading blanks are skipped, so a bare field keeps blanks before its comma: "ab ,c"
        // gives "ab ".
        field.assign(text.substr(position, end - position));
        position = end;
    }
    skipBlanks(text, position);
    if (position < text.size() && text[position] == ',') ++position;
    return field;
}

std::string fieldAt(std::string_view text, std::size_t index) {
    std::size_t position = 0;
    std::string field = readField(text, position);
    // Reads index+1 fields. An index past the last field yields an empty string.
    for (std::size_t i = 0; i < index; ++i) field = readField(text, position);
    return field;
}

std::string quote(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    appendQuoted(quoted, text);
    return quoted;
}

void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t start = 0;;) {
        const std::size_t mark = text.find('"', start);
        if (mark == std::string_view::npos) {
            out.append(text.substr(start));
            break;
        }
        // Copies through the quote, then adds a second one, so a"b becomes "a""b".
        out.append(text.substr(start, mark + 1 - start)).append(1, '"');
        start = mark + 1;
    }
    out += '"';
}

} // namespace nalo::kernel
