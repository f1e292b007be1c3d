/*
 * Parses the server's log files for tests. parseEventLog splits text at CR LF and matches each
 * piece against a stamp, code and text pattern. parseLoginLog cuts text into kSize pieces and
 * splits each piece's trimmed text at commas. parseStamp turns a stamp into calendar seconds.
 * Malformed or short pieces are kept as records rather than dropped, so a test can check both the
 * content and the framing.
 */
#include "log_files.h"

#include <regex>

namespace nalo::systest {

namespace {

// The text group uses [\s\S]* so that any byte, CR or LF included, can match. A line whose stamp
// or code has another form leaves stamp, code and text empty.
const std::regex kEventLine(R"(^(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) ([0-9A-F]{6}) ([\s\S]*)$)");

EventLine parseEventLine(std::string raw, bool endedWithCrLf) {
    EventLine line;
    line.raw = std::move(raw);
    std::smatch match;
    if (std::regex_match(line.raw, match, kEventLine)) {
        line.stamp = match[1];
        line.code = match[2];
        line.text = match[3];
        // A line that fits the pattern counts as well formed only if CR LF ended it. A line that
        // does not fit keeps wellFormed false.
        line.wellFormed = endedWithCrLf;
    }
    return line;
}

// Yields one more field than there are commas, so "a,,b" gives "a", "" and "b", and empty text
// gives one empty field. On the last field comma is npos, and substr clamps the oversized count to
// the rest of the text.
std::vector<std::string> splitAtCommas(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        fields.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

LoginRecord parseLoginRecord(std::string_view raw) {
    LoginRecord record;
    record.raw = raw;
    // Drops trailing spaces, CR and LF. A piece made only of those leaves text empty.
    const std::size_t textEnd = raw.find_last_not_of(" \r\n");
    record.text = raw.substr(0, textEnd == std::string_view::npos ? 0 : textEnd + 1);
    record.fields = splitAtCommas(record.text);
    // The size test comes first, so substr(126) is only taken on a full record. When bytes 126 and
    // 127 are CR LF, the trimmed text is at most 126 bytes, so the span checked for spaces is
    // never negative.
    record.paddedWithCrLf = raw.size() == LoginRecord::kSize && raw.substr(126) == "\r\n" &&
                            raw.substr(record.text.size(), 126 - record.text.size()).find_first_not_of(' ') ==
                                std::string_view::npos;
    return record;
}

} // namespace

std::vector<EventLine> parseEventLog(std::string_view content) {
    std::vector<EventLine> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(parseEventLine(std::string(content.substr(start)), false));
            break;
        }
        lines.push_back(parseEventLine(std::string(content.substr(start, end - start)), true));
        // Skips the two separator bytes. Content that ends in CR LF yields no empty last line,
        // because the loop stops at the end of the content.
        start = end + 2;
    }
    return lines;
}

const std::string& LoginRecord::field(std::size_t index) const {
    static const std::string kNone = "<no such field>";
    return index < fields.size() ? fields[index] : kNone;
}

std::vector<LoginRecord> parseLoginLog(std::string_view content) {
    std::vector<LoginRecord> records;
    // A last piece shorter than kSize is kept. For example, 300 bytes give records of 128, 128 and
    // 44 bytes.
    for (std::size_t start = 0; start < content.size(); start += LoginRecord::kSize)
        records.push_back(parseLoginRecord(content.substr(start, LoginRecord::kSize)));
    return records;
}

std::optional<std::time_t> parseStamp(std::string_view stamp) {
    static const std::regex kStamp(R"(^(\d{4})/(\d{2})/(\d{2}) (\d{2}):(\d{2}):(\d{2})$)");
    const std::string text(stamp);
    std::smatch match;
    if (!std::regex_match(text, match, kStamp)) return std::nullopt;
    std::tm local{};
    local.tm_year = std::stoi(match[1]) - 1900;
    local.tm_mon = std::stoi(match[2]) - 1;
    local.tm_mday = std::stoi(match[3]);
    local.tm_hour = std::stoi(match[4]);
    local.tm_min = std::stoi(match[5]);
    local.tm_sec = std::stoi(match[6]);
    // With tm_isdst at -1, mktime decides daylight saving for the local zone. mktime also
    // normalizes out-of-range fields, such as month 13, instead of rejecting them.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

} // namespace nalo::systest
