#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::systest {

// One line of Event.log: "YYYY/MM/DD hh:mm:ss CCCCCC text" and CR LF.
struct EventLine {
    std::string raw;        // the line without its CR LF
    std::string stamp;      // "YYYY/MM/DD hh:mm:ss"
    std::string code;       // six upper-case hexadecimal digits
    std::string text;       // Shift_JIS
    bool wellFormed = false;
};

// Splits the file at CR LF; a final line without its CR LF is kept, not well formed.
std::vector<EventLine> parseEventLog(std::string_view content);

// One 128-byte record of Login.log, its comma-separated fields read from the text before
// the padding.
struct LoginRecord {
    static constexpr std::size_t kSize = 128;
    std::string raw;                    // all 128 bytes
    std::string text;                   // the text before the padding spaces
    std::vector<std::string> fields;    // 16 in a well-formed record
    bool paddedWithCrLf = false;        // bytes 126 and 127 are CR LF, spaces before them

    const std::string& field(std::size_t index) const;
    const std::string& connectTime() const { return field(0); }
    const std::string& disconnectTime() const { return field(1); }
    const std::string& peer() const { return field(2); }
    const std::string& user() const { return field(3); }
    const std::string& loggedIn() const { return field(4); }
    const std::string& attempts() const { return field(5); }
    const std::string& bytesReceived() const { return field(6); }
    const std::string& bytesSent() const { return field(7); }
};

// Cuts the file into 128-byte records; a trailing piece shorter than that is kept as a
// record of its own (its raw size tells).
std::vector<LoginRecord> parseLoginLog(std::string_view content);

// "YYYY/MM/DD hh:mm:ss" in local time as calendar seconds; nullopt when not in that form.
std::optional<std::time_t> parseStamp(std::string_view stamp);

} // namespace nalo::systest
