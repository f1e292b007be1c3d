#include "Platform/ini.h"

#include "Platform/files.h"
#include "Platform/shift_jis.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace nalo::platform::ini {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool isLeadByte(char c) { return sjis::isLeadByte(static_cast<std::uint8_t>(c)); }

struct Span {
    std::size_t begin = 0;
    std::size_t size = 0;
};

enum class LineKind { other, section, key };

// One line of the file as offsets into its text, so that a write can change one line
// and keep every other byte.
struct Line {
    std::size_t begin = 0;  // first byte
    std::size_t end = 0;    // end of the text, before the line end (CR LF or LF)
    std::size_t next = 0;   // first byte of the next line
    LineKind kind = LineKind::other;
    bool hasText = false;   // anything but blanks
    Span name;              // section or key name, blanks trimmed
    Span value;             // key value, blanks trimmed, quotes kept
};

} // namespace

struct Document {
    std::string text;
    std::vector<Line> lines;
    std::string_view view(Span span) const { return std::string_view(text).substr(span.begin, span.size); }
};

namespace {

Span trimmedSpan(const std::string& text, std::size_t begin, std::size_t end) {
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return Span{begin, end - begin};
}

// Position of `wanted` in [from, end), stepping over Shift_JIS double-byte characters
// (whose second byte may equal it); `end` when absent.
std::size_t findSingleByte(const std::string& text, std::size_t from, std::size_t end, char wanted) {
    for (std::size_t i = from; i < end; ++i) {
        if (text[i] == wanted) return i;
        if (isLeadByte(text[i])) ++i;
    }
    return end;
}

void classify(const std::string& text, Line& line) {
    const Span content = trimmedSpan(text, line.begin, line.end);
    line.hasText = content.size > 0;
    if (!line.hasText || text[content.begin] == ';') return;
    const std::size_t contentEnd = content.begin + content.size;
    if (text[content.begin] == '[') {
        const std::size_t close = findSingleByte(text, content.begin + 1, contentEnd, ']');
        if (close == contentEnd) return;
        line.kind = LineKind::section;
        line.name = trimmedSpan(text, content.begin + 1, close);
        return;
    }
    const std::size_t equals = text.find('=', content.begin);
    if (equals >= contentEnd) return;
    line.name = trimmedSpan(text, content.begin, equals);
    if (line.name.size == 0) return;
    line.kind = LineKind::key;
    line.value = trimmedSpan(text, equals + 1, contentEnd);
}

Document parse(std::string text) {
    Document document{std::move(text), {}};
    const std::string& content = document.text;
    for (std::size_t begin = 0; begin < content.size();) {
        Line line;
        line.begin = begin;
        const std::size_t feed = content.find('\n', begin);
        line.end = feed == std::string::npos ? content.size() : feed;
        line.next = feed == std::string::npos ? content.size() : feed + 1;
        if (feed != std::string::npos && line.end > begin && content[line.end - 1] == '\r') --line.end;
        classify(content, line);
        document.lines.push_back(line);
        begin = line.next;
    }
    return document;
}

bool isNamed(const Document& document, const Line& line, LineKind kind, std::string_view name) {
    return line.kind == kind && line.name.size == name.size() &&
           files::sameNameIgnoringCase(document.view(line.name), name);
}

// Index of the header of the first section named `section`.
std::optional<std::size_t> findSection(const Document& document, std::string_view section) {
    for (std::size_t i = 0; i < document.lines.size(); ++i)
        if (isNamed(document, document.lines[i], LineKind::section, section)) return i;
    return std::nullopt;
}

bool isKeyLine(const Document& document, const Line& line, std::string_view key) {
    return isNamed(document, line, LineKind::key, key);
}

std::optional<std::string_view> findValue(const Document& document, std::string_view section, std::string_view key) {
    const auto header = findSection(document, section);
    if (!header) return std::nullopt;
    for (std::size_t i = *header + 1; i < document.lines.size(); ++i) {
        const Line& line = document.lines[i];
        if (line.kind == LineKind::section) break;
        if (isKeyLine(document, line, key)) return document.view(line.value);
    }
    return std::nullopt;
}

// A value enclosed in a matching pair of double or single quotes is read without them.
std::string_view unquoted(std::string_view value) {
    const bool enclosed = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                          value.back() == value.front();
    return enclosed ? value.substr(1, value.size() - 2) : value;
}

// At most bufferSize - 1 bytes, never ending in half of a double-byte character.
std::string cutToBuffer(std::string_view value, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    const std::size_t limit = bufferSize - 1;
    if (value.size() <= limit) return std::string(value);
    std::size_t end = 0;
    while (end < limit) {
        const std::size_t width = isLeadByte(value[end]) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    return std::string(value.substr(0, end));
}

// The file's text after setting `key` of `section` to `value`.
std::string withValue(std::string text, std::string_view section, std::string_view key, std::string_view value) {
    const Document document = parse(text);
    const auto header = findSection(document, section);
    if (!header) {
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        return text.append("[").append(section).append("]\r\n").append(key).append("=").append(value).append("\r\n");
    }
    std::size_t lastWithText = *header;
    for (std::size_t i = *header + 1; i < document.lines.size(); ++i) {
        const Line& line = document.lines[i];
        if (line.kind == LineKind::section) break;
        if (isKeyLine(document, line, key)) {
            std::string replacement(document.view(line.name));
            replacement.append("=").append(value);
            return text.replace(line.begin, line.end - line.begin, replacement);
        }
        if (line.hasText) lastWithText = i;
    }
    const Line& last = document.lines[lastWithText];
    std::string inserted = last.next == last.end ? "\r\n" : "";  // the file's last line had no line end
    inserted.append(key).append("=").append(value).append("\r\n");
    return text.insert(last.next, inserted);
}

// Parsed files by path, each checked against the file's stamp before use. A document
// keeps the stamp of the file it was read from, so a change made after the read shows
// at the next check; a file changed too recently for its stamp to tell is read again.
class DocumentCache {
public:
    Snapshot load(const std::string& path, bool staleWhenBusy) {
        const std::int64_t takenNs = files::wallClockNs();
        std::unique_lock lock(mutex_);
        std::shared_ptr<const Document> previous;
        // Only a cached copy needs the file's stamp first; a file not cached is read at once.
        if (const auto found = documents_.find(path); found != documents_.end()) {
            const files::FileStamp current = files::stamp(path);
            if (!current.exists) {
                documents_.erase(found);
                return Snapshot(nullptr, files::Status{files::Outcome::missing, ENOENT});
            }
            if (found->second.stamp == current && found->second.settled) return Snapshot(found->second.document);
            previous = found->second.document;
        }
        lock.unlock();  // the read may wait for a lock held by another process
        files::StampedText read = files::readStamped(path);
        if (!read.status.ok()) {
            const bool stale = staleWhenBusy && read.status.outcome == files::Outcome::busy;
            return Snapshot(stale ? previous : nullptr, read.status);
        }
        auto document = std::make_shared<const Document>(parse(std::move(read.text)));
        lock.lock();
        if (documents_.size() >= kLimit) documents_.clear();
        documents_[path] = Entry{read.stamp, files::isSettled(read.stamp, takenNs), document};
        return Snapshot(document);
    }

    void forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        documents_.erase(path);
    }

private:
    static constexpr std::size_t kLimit = 4096;  // profile files are many; keep memory bounded
    struct Entry {
        files::FileStamp stamp;
        bool settled = false;
        std::shared_ptr<const Document> document;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> documents_;
};

DocumentCache& cache() {
    static DocumentCache instance;
    return instance;
}

} // namespace

int parseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Saturates just past the int range; the result is clamped to it.
    constexpr std::int64_t kLimit = std::int64_t{INT_MAX} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min(kLimit, magnitude * 10 + (text[i] - '0'));
    if (negative) return static_cast<int>(-magnitude);
    return static_cast<int>(std::min<std::int64_t>(magnitude, INT_MAX));
}

Snapshot load(const std::string& path, bool staleWhenBusy) { return cache().load(path, staleWhenBusy); }

void forget(const std::string& path) { cache().forget(path); }

Snapshot fromText(std::string text) { return Snapshot(std::make_shared<const Document>(parse(std::move(text)))); }

int Snapshot::readInt(std::string_view section, std::string_view key, int fallback) const {
    const auto value = document_ ? findValue(*document_, section, key) : std::nullopt;
    // An empty value reads as missing, like the profile-integer function.
    if (!value || unquoted(*value).empty()) return fallback;
    return parseLeadingInt(unquoted(*value));
}

std::string Snapshot::readString(std::string_view section, std::string_view key, std::string_view fallback,
                                 std::size_t bufferSize) const {
    const auto value = document_ ? findValue(*document_, section, key) : std::nullopt;
    return cutToBuffer(value ? unquoted(*value) : fallback, bufferSize);
}

int readInt(const std::string& path, std::string_view section, std::string_view key, int fallback) {
    return load(path).readInt(section, key, fallback);
}

std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view fallback, std::size_t bufferSize) {
    return load(path).readString(section, key, fallback, bufferSize);
}

files::Status writeString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value) {
    return writeStrings(path, section, {{key, value}});
}

std::string withValues(std::string text, std::string_view section, std::initializer_list<KeyValue> values) {
    for (const KeyValue& value : values) text = withValue(std::move(text), section, value.key, value.value);
    return text;
}

files::Status writeStrings(const std::string& path, std::string_view section, std::initializer_list<KeyValue> values,
                           files::IfMissing ifMissing) {
    const auto change = [&](const std::string& current) -> std::optional<std::string> {
        return withValues(current, section, values);
    };
    const files::Status written = files::update(path, change, ifMissing);
    cache().forget(path);
    return written;
}

} // namespace nalo::platform::ini
