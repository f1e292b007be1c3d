/*
 * One mutex guards the map. Paths are kept relative to the profile folder, and find puts the
 * folder back in front.
 */
#include "Store/remembered_paths.h"

namespace nalo::store {

std::optional<std::string> RememberedPaths::find(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = paths_.find(key);
    if (found == paths_.end()) return std::nullopt;
    return profileFolder_ + found->second;
}

void RememberedPaths::keep(const std::string& key, const std::string& path) {
    std::lock_guard lock(mutex_);
    if (!path.starts_with(profileFolder_)) return;
    // At the limit every entry goes at once; the lost paths are simply resolved again when next
    // needed.
    if (paths_.size() >= kLimit) paths_.clear();
    paths_[key] = path.substr(profileFolder_.size());
}

void RememberedPaths::forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    paths_.erase(key);
}

} // namespace nalo::store
