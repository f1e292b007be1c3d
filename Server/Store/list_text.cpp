/*
 * Parses list text into non-comment lines and edits one keyed line in place. walkNonCommentLines
 * skips runs of CR and LF, so empty lines never appear, and hands each line's span to a visitor.
 * The key lookup and the append, replace and remove edits are all built on it.
 */
#include "Store/list_text.h"

#include "Platform/shift_jis.h"

namespace nalo::store {
namespace {

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// Calls `visit` with each non-comment line until it returns true.
template <typename Visit>
void walkNonCommentLines(std::string_view text, Visit&& visit) {
    std::size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && isLineBreak(text[position])) ++position;
        if (position == text.size()) return;
        // Each line spans [begin, end), and `next` takes in its whole run of line breaks.
        ListLine line{position, position, position};
        while (line.end < text.size() && !isLineBreak(text[line.end])) ++line.end;
        line.next = line.end;
        while (line.next < text.size() && isLineBreak(text[line.next])) ++line.next;
        position = line.next;
        // Comment lines still advance the position; they are only kept from the visitor.
        if (!isCommentLine(text.substr(line.begin, line.end - line.begin)) && visit(line)) return;
    }
}

} // namespace

std::string_view lineKey(std::string_view line) {
    // "a=1" gives "a"; a line without any separator is its own key.
    const std::size_t end = line.find_first_of(",=:\t\r\n");
    return end == std::string_view::npos ? line : line.substr(0, end);
}

// Lines that begin with '[' or ';'.
bool isCommentLine(std::string_view line) { return !line.empty() && (line.front() == '[' || line.front() == ';'); }

std::vector<ListLine> nonCommentLines(std::string_view text) {
    std::vector<ListLine> lines;
    walkNonCommentLines(text, [&](const ListLine& line) {
        lines.push_back(line);
        return false;
    });
    return lines;
}

std::optional<ListLine> firstLineWithKey(std::string_view text, std::string_view id) {
    std::optional<ListLine> found;
    walkNonCommentLines(text, [&](const ListLine& line) {
        if (platform::sjis::equalsIgnoreCase(lineKey(text.substr(line.begin, line.end - line.begin)), id))
            found = line;
        // Returning true stops the walk at the first match.
        return found.has_value();
    });
    return found;
}

std::string withFinalLineBreak(std::string text) {
    // "a\n" stays as it is; "a" becomes "a\r\n".
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    return text;
}

std::optional<std::string> withAppendedLine(std::string text, std::string_view id, std::string_view line) {
    // A key already present leaves the text as it is and reports no change.
    if (firstLineWithKey(text, id)) return std::nullopt;
    text = withFinalLineBreak(std::move(text));
    text.append(line).append("\r\n");
    return text;
}

std::string withReplacedLine(std::string text, std::string_view id, std::string_view line) {
    const std::optional<ListLine> found = firstLineWithKey(text, id);
    // No line holds the key here, so withAppendedLine cannot return nullopt.
    if (!found) return *withAppendedLine(std::move(text), id, line);
    // Only the line's text is replaced; its line break stays.
    return text.replace(found->begin, found->end - found->begin, line);
}

std::optional<std::string> withoutLine(std::string text, std::string_view id) {
    const std::optional<ListLine> found = firstLineWithKey(text, id);
    if (!found) return std::nullopt;
    // Erasing up to `next` also removes the line's break; a last line without one ends at `end`.
    return text.erase(found->begin, found->next - found->begin);
}

} // namespace nalo::store
