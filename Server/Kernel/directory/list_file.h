#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// List files of the profile store: text lines ending in CR LF (any run of CR and LF ends
// a line); a line starting with '[' or ';' is a comment; a line's key is its text up to
// the first ',', '=', ':', TAB, CR or LF. Keys compare ignoring ASCII case.
// Every path is relative to the profile folder (e.g. "User/alice/Member.ini").
//
// Reads are served from a cache validated against the file's stamp at each use, and a
// key lookup is a hash lookup however long the file is.
namespace nalo::kernel::store {

// The header line that begins every list the kernel creates.
inline constexpr std::string_view kListHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

std::string_view lineKey(std::string_view line);

// The file's bytes, with CR LF appended when it does not end in LF; nullopt when it
// cannot be read.
std::optional<std::string> readWholeFile(std::string_view path);
bool writeWholeFile(std::string_view path, std::string_view text);

// Non-comment lines in file order (empty for a missing file).
std::vector<std::string> listLines(std::string_view path);
std::size_t countLines(std::string_view path);
// The whole first non-comment line whose key equals `id`, or empty.
std::string findKey(std::string_view path, std::string_view id);
bool containsKey(std::string_view path, std::string_view id);

// Adds `text` + CR LF at the end unless a line with the key `id` exists (true then too).
// A missing file is created holding just that line.
bool appendKey(std::string_view path, std::string_view id, std::string_view text);
// Replaces the first line with the key `id` by `text`, or appends it.
bool replaceKey(std::string_view path, std::string_view id, std::string_view text);
// Removes the first line with the key `id`; true when a line was removed.
bool removeKey(std::string_view path, std::string_view id);

// Deletes a file of the store; true when it is gone.
bool deleteFile(std::string_view path);
// Creates a folder of the store (not its parents); true when it exists afterwards.
bool createFolder(std::string_view path);
bool removeFolder(std::string_view path);

} // namespace nalo::kernel::store
