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

using Change = std::function<std::optional<std::string>(const std::string&)>;

// The cached content of a store file; nullptr when it has none (or the path is empty).
std::shared_ptr<const ListData> storeFile(std::string_view relative) {
    const std::string full = fullPath(relative);
    return full.empty() ? nullptr : cachedFile(full);
}

// Runs a read-modify-write of a store file under its exclusive lock and drops the
// cached copy, whatever the outcome.
bool updateStoreFile(std::string_view relative, const Change& change) {
    const std::string full = fullPath(relative);
    if (full.empty()) return false;
    const bool written = files::update(full, change);
    forgetCachedFile(full);
    return written;
}

} // namespace

std::optional<std::string> readWholeFile(std::string_view path) {
    const auto data = storeFile(path);
    if (!data) return std::nullopt;
    return withFinalLineBreak(data->text());
}

bool writeWholeFile(std::string_view path, std::string_view text) {
    // Under the exclusive lock, so a read-modify-write of another process is not undone.
    return updateStoreFile(path, [&](const std::string&) { return std::string(text); });
}

std::vector<std::string> listLines(std::string_view path) {
    const auto data = storeFile(path);
    if (!data) return {};
    return std::vector<std::string>(data->lines().begin(), data->lines().end());
}

std::size_t countLines(std::string_view path) {
    const auto data = storeFile(path);
    return data ? data->lines().size() : 0;
}

std::string findKey(std::string_view path, std::string_view id) {
    const auto data = storeFile(path);
    return data ? std::string(data->lineWithKey(id)) : std::string();
}

bool containsKey(std::string_view path, std::string_view id) {
    const auto data = storeFile(path);
    return data && !data->lineWithKey(id).empty();
}

bool appendKey(std::string_view path, std::string_view id, std::string_view text) {
    if (path.empty() || holdsLineBreak(text)) return false;
    if (const auto data = storeFile(path); data && !data->lineWithKey(id).empty()) return true;
    return updateStoreFile(path, [&](const std::string& current) { return withAppendedLine(current, id, text); });
}

bool replaceKey(std::string_view path, std::string_view id, std::string_view text) {
    if (path.empty() || holdsLineBreak(text)) return false;
    return updateStoreFile(path, [&](const std::string& current) -> std::optional<std::string> {
        return withReplacedLine(current, id, text);
    });
}

bool removeKey(std::string_view path, std::string_view id) {
    if (const auto data = storeFile(path); !data || data->lineWithKey(id).empty()) return false;
    bool removed = false;
    const bool written = updateStoreFile(path, [&](const std::string& current) {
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
