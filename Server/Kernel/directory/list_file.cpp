#include "Kernel/directory/list_file.h"

#include "Kernel/core/settings.h"
#include "Kernel/directory/list_cache.h"
#include "Kernel/directory/list_text.h"
#include "Platform/files.h"

#include <cerrno>

#include <unistd.h>

namespace nalo::kernel::store {
namespace {

namespace files = platform::files;

// The full path of a file of the store; empty for an empty relative path (the path
// functions give one for ids that must not reach the file system).
std::string fullPath(std::string_view relative) {
    return relative.empty() ? std::string() : settings::profilePath(relative);
}

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// Runs a read-modify-write of the file under its exclusive lock and drops the cached
// copy, whatever the outcome.
bool updateFile(const std::string& path, const std::function<std::optional<std::string>(const std::string&)>& change) {
    const bool written = files::update(path, change);
    forgetCachedFile(path);
    return written;
}

} // namespace

std::optional<std::string> readWholeFile(std::string_view path) {
    const std::string full = fullPath(path);
    if (full.empty()) return std::nullopt;
    const auto data = cachedFile(full);
    if (!data) return std::nullopt;
    return withFinalLineBreak(data->text());
}

bool writeWholeFile(std::string_view path, std::string_view text) {
    const std::string full = fullPath(path);
    if (full.empty()) return false;
    // Under the exclusive lock, so a read-modify-write of another process is not undone.
    return updateFile(full, [&](const std::string&) { return std::string(text); });
}

std::vector<std::string> listLines(std::string_view path) {
    const std::string full = fullPath(path);
    const auto data = full.empty() ? nullptr : cachedFile(full);
    if (!data) return {};
    return std::vector<std::string>(data->lines().begin(), data->lines().end());
}

std::size_t countLines(std::string_view path) {
    const std::string full = fullPath(path);
    const auto data = full.empty() ? nullptr : cachedFile(full);
    return data ? data->lines().size() : 0;
}

std::string findKey(std::string_view path, std::string_view id) {
    const std::string full = fullPath(path);
    const auto data = full.empty() ? nullptr : cachedFile(full);
    return data ? std::string(data->lineWithKey(id)) : std::string();
}

bool containsKey(std::string_view path, std::string_view id) {
    const std::string full = fullPath(path);
    const auto data = full.empty() ? nullptr : cachedFile(full);
    return data && !data->lineWithKey(id).empty();
}

bool appendKey(std::string_view path, std::string_view id, std::string_view text) {
    const std::string full = fullPath(path);
    if (full.empty() || holdsLineBreak(text)) return false;
    if (const auto data = cachedFile(full); data && !data->lineWithKey(id).empty()) return true;
    return updateFile(full, [&](const std::string& current) { return withAppendedLine(current, id, text); });
}

bool replaceKey(std::string_view path, std::string_view id, std::string_view text) {
    const std::string full = fullPath(path);
    if (full.empty() || holdsLineBreak(text)) return false;
    return updateFile(full, [&](const std::string& current) -> std::optional<std::string> {
        return withReplacedLine(current, id, text);
    });
}

bool removeKey(std::string_view path, std::string_view id) {
    const std::string full = fullPath(path);
    if (full.empty()) return false;
    if (const auto data = cachedFile(full); !data || data->lineWithKey(id).empty()) return false;
    bool removed = false;
    const bool written = updateFile(full, [&](const std::string& current) {
        std::optional<std::string> rest = withoutLine(current, id);
        removed = rest.has_value();
        return rest;
    });
    return written && removed;
}

bool deleteFile(std::string_view path) {
    const std::string full = fullPath(path);
    if (full.empty()) return false;
    const bool gone = ::unlink(full.c_str()) == 0 || errno == ENOENT;
    forgetCachedFile(full);
    return gone;
}

bool createFolder(std::string_view path) {
    const std::string full = fullPath(path);
    return !full.empty() && files::ensureFolder(full);
}

bool removeFolder(std::string_view path) {
    const std::string full = fullPath(path);
    return !full.empty() && (::rmdir(full.c_str()) == 0 || errno == ENOENT);
}

} // namespace nalo::kernel::store
