#include "Store/profile_store.h"

#include "Store/busy_policy.h"
#include "Store/list_text.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>

#include <unistd.h>

namespace nalo::store {
namespace {

namespace files = platform::files;

bool holdsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

} // namespace

// The cached content of a store file; nullptr when it has none (or the path is empty:
// the path functions give one for ids that must not reach the file system).
std::shared_ptr<const ListData> ProfileStore::list(std::string_view relative) const {
    if (relative.empty()) return nullptr;
    const std::string full = profilePath(relative);
    const WhenBusy mode = whenBusy();
    if (mode != WhenBusy::wait && pendingWrites(full)) {
        onReadFailure(full, files::Status{files::Outcome::busy, 0});
        return cachedFile(full, true).data;  // defer: what the file holds now, or the copy last read
    }
    CachedRead read = cachedFile(full, mode == WhenBusy::defer);
    if (!read.status.ok()) onReadFailure(full, read.status);
    return read.data;
}

std::optional<std::string> ProfileStore::readWholeFile(std::string_view path) const {
    const auto data = list(path);
    if (!data) return std::nullopt;
    return withFinalLineBreak(data->text());
}

bool ProfileStore::writeWholeFile(std::string_view path, std::string_view text) {
    if (path.empty()) return false;
    // Under the exclusive lock, so a read-modify-write of another process is not undone.
    return change(profilePath(path), [text = std::string(text)](const std::string&) { return text; });
}

std::vector<std::string> ProfileStore::listLines(std::string_view path) const {
    const auto data = list(path);
    if (!data) return {};
    return std::vector<std::string>(data->lines().begin(), data->lines().end());
}

std::size_t ProfileStore::countLines(std::string_view path) const {
    const auto data = list(path);
    return data ? data->lines().size() : 0;
}

std::string ProfileStore::findKey(std::string_view path, std::string_view id) const {
    const auto data = list(path);
    return data ? std::string(data->lineWithKey(id)) : std::string();
}

bool ProfileStore::containsKey(std::string_view path, std::string_view id) const {
    const auto data = list(path);
    return data && !data->lineWithKey(id).empty();
}

bool ProfileStore::appendKey(std::string_view path, std::string_view id, std::string_view text) {
    if (path.empty() || holdsLineBreak(text)) return false;
    if (const auto data = list(path); data && !data->lineWithKey(id).empty()) return true;
    return change(profilePath(path), [id = std::string(id), text = std::string(text)](const std::string& current) {
        return withAppendedLine(current, id, text);
    });
}

bool ProfileStore::replaceKey(std::string_view path, std::string_view id, std::string_view text) {
    if (path.empty() || holdsLineBreak(text)) return false;
    return change(profilePath(path),
                  [id = std::string(id), text = std::string(text)](const std::string& current) -> std::optional<std::string> {
                      return withReplacedLine(current, id, text);
                  });
}

bool ProfileStore::removeKey(std::string_view path, std::string_view id) {
    if (const auto data = list(path); !data || data->lineWithKey(id).empty()) return false;
    // The line was there a moment ago; the locked update removes it if it still is.
    return change(profilePath(path), [id = std::string(id)](const std::string& current) { return withoutLine(current, id); });
}

bool ProfileStore::deleteFile(std::string_view path) {
    if (path.empty()) return false;
    const std::string full = profilePath(path);
    const bool gone = ::unlink(full.c_str()) == 0 || errno == ENOENT;
    forgetCachedFile(full);
    platform::ini::forget(full);
    return gone;
}

bool ProfileStore::createFolder(std::string_view path) {
    return !path.empty() && files::ensureFolder(profilePath(path));
}

bool ProfileStore::removeFolder(std::string_view path) {
    if (path.empty()) return false;
    const std::string full = profilePath(path);
    return ::rmdir(full.c_str()) == 0 || errno == ENOENT;
}

bool ProfileStore::moveFolder(std::string_view from, std::string_view to) {
    if (from.empty() || to.empty()) return false;
    const std::string source = profilePath(from);
    const std::string target = profilePath(to);
    // rename(2) would replace an empty folder at the target.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: the check and the rename are not atomic there.
    return !files::stamp(target).exists && ::rename(source.c_str(), target.c_str()) == 0;
}

} // namespace nalo::store
