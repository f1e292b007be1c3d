#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a list file, parsed and edited in memory. Editing keeps every byte that
// is not part of the changed line.
namespace nalo::store {

// One non-empty line: its text is [begin, end); its line break (the run of CR and LF
// after it, possibly empty at the end of the text) runs up to `next`.
struct ListLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

bool isCommentLine(std::string_view line);

// A line's key: its text up to the first ',', '=', ':', TAB, CR or LF.
std::string_view lineKey(std::string_view line);

// The non-comment lines of a list file's text, in order.
std::vector<ListLine> nonCommentLines(std::string_view text);

// The first non-comment line whose key equals `id`, ignoring ASCII case.
std::optional<ListLine> firstLineWithKey(std::string_view text, std::string_view id);

// The file's text with CR LF appended when it does not end in LF (an empty text stays
// empty).
std::string withFinalLineBreak(std::string text);

// `text` with the given edit; nullopt when nothing changes.
std::optional<std::string> withAppendedLine(std::string text, std::string_view id, std::string_view line);
std::string withReplacedLine(std::string text, std::string_view id, std::string_view line);
std::optional<std::string> withoutLine(std::string text, std::string_view id);

} // namespace nalo::store
