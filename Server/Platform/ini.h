#pragma once
#include "Platform/files.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

// INI files with the semantics of the Windows private-profile functions: sections and
// keys match ignoring ASCII case; blanks around names and values are trimmed; a value
// enclosed in a matching pair of double or single quotes is read without them; the
// first matching section and key win; a missing file, section or key gives the default.
// Writing replaces the value in place or appends the key to its section (appending the
// section, or creating the file, when missing) and keeps every other line byte for
// byte; lines end in CR LF. Values are bytes (Shift_JIS).
//
// Reads are served from a cache of parsed files that is validated against the file's
// stamp on every use, so an edit by another process is seen at once.
namespace nalo::platform::ini {

inline constexpr std::size_t kDefaultBufferSize = 10240;

struct Document;

// One read of a file, for taking several keys from the same content. Empty (every key
// gives its default) when the file is missing or unreadable.
class Snapshot {
public:
    Snapshot() = default;
    explicit Snapshot(std::shared_ptr<const Document> document, files::Status status = {})
        : document_(std::move(document)), status_(status) {}

    bool exists() const { return document_ != nullptr; }
    // How the read went: done (the file was read), missing, busy or failed.
    files::Status status() const { return status_; }
    explicit operator bool() const { return exists(); }
    int readInt(std::string_view section, std::string_view key, int fallback) const;
    std::string readString(std::string_view section, std::string_view key, std::string_view fallback,
                           std::size_t bufferSize = kDefaultBufferSize) const;

private:
    std::shared_ptr<const Document> document_;
    files::Status status_;
};

// A snapshot of a text that is not read from a file (the content of a locked update).
Snapshot fromText(std::string text);

// The file's current content, from the cache when its stamp is unchanged. With
// `staleWhenBusy`, a file whose lock is held elsewhere answers with the copy last read,
// when there is one (its status then says busy).
Snapshot load(const std::string& path, bool staleWhenBusy = false);

// Optional sign and the leading decimal digits of the value; no digits reads as 0.
int readInt(const std::string& path, std::string_view section, std::string_view key, int fallback);

// At most bufferSize - 1 bytes of the value, like a caller's buffer of that size.
std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view fallback, std::size_t bufferSize = kDefaultBufferSize);

// How the write went (folder missing, locked beyond the retry limit, disk errors).
files::Status writeString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value);

// Several keys of one section in one rewrite of the file.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};
files::Status writeStrings(const std::string& path, std::string_view section,
                           std::initializer_list<KeyValue> values,
                           files::IfMissing ifMissing = files::IfMissing::create);
// The text of a file after setting keys of one section, as writeStrings writes it.
std::string withValues(std::string text, std::string_view section, std::initializer_list<KeyValue> values);
// Drops the cached copy of a file (after it was changed by other means).
void forget(const std::string& path);

// The integer reader's rule on a text: optional sign, then leading decimal digits.
int parseLeadingInt(std::string_view text);

} // namespace nalo::platform::ini
