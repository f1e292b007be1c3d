// The list-file reader on any file text: the cached reader with its key index agrees
// with the plain walk of the lines, and appending, replacing and removing a line by its
// key change that line alone.
#include "Store/list_cache.h"
#include "Store/list_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace nalo::store;

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (const ListLine& line : nonCommentLines(text)) {
        check(line.begin < line.end && line.end <= line.next && line.next <= text.size());
        lines.push_back(text.substr(line.begin, line.end - line.begin));
    }
    return lines;
}

std::string_view lineWithKey(std::string_view text, std::string_view id) {
    const auto found = firstLineWithKey(text, id);
    return found ? text.substr(found->begin, found->end - found->begin) : std::string_view();
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// An id whose line can be written: a key of its own, no line break, not a comment.
bool writable(std::string_view id) {
    return !id.empty() && lineKey(id) == id && !isCommentLine(id);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ListData cached(text);
    const std::vector<std::string_view> lines = linesOf(text);
    check(cached.lines() == lines);

    // Every line's key, a key no line has, and a key in another letter case.
    std::vector<std::string> ids = {"nobody-here", ""};
    for (const std::string_view line : lines) ids.emplace_back(lineKey(line));
    if (!lines.empty()) {
        std::string shouted(lineKey(lines.front()));
        for (char& c : shouted)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        ids.push_back(shouted);
    }

    for (const std::string& id : ids) {
        const std::string_view found = lineWithKey(text, id);
        check(cached.lineWithKey(id) == found);
        check(!hasLineBreak(found));

        if (const auto removed = withoutLine(text, id)) {
            check(!found.empty());
            check(linesOf(*removed).size() + 1 == lines.size());
        } else {
            check(found.empty());
        }
        if (!writable(id)) continue;
        const std::string line = id + ",fuzz";
        const auto appended = withAppendedLine(text, id, line);
        check(appended.has_value() == found.empty());
        if (appended) check(lineWithKey(*appended, id) == line && linesOf(*appended).size() == lines.size() + 1);
        const std::string replaced = withReplacedLine(text, id, line);
        check(lineWithKey(replaced, id) == line);
        check(linesOf(replaced).size() == lines.size() + (found.empty() ? 1 : 0));
    }
    const std::string ended = withFinalLineBreak(text);
    check(ended.empty() || ended.back() == '\n');
    check(linesOf(ended) == lines);
    return 0;
}
