#include "Kernel/directory/remembered_paths.h"

#include "Kernel/core/folders.h"

#include <mutex>
#include <unordered_map>

namespace nalo::kernel::store {
namespace {

class RememberedPaths {
public:
    std::optional<std::string> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        followProfileFolder();
        const auto found = paths_.find(key);
        if (found == paths_.end()) return std::nullopt;
        return profileFolder_ + found->second;
    }
    // Kept below the profile folder, which every path of the store starts with: the
    // memory of a remembered path is a small part of a logged-in user's.
    void keep(const std::string& key, const std::string& path) {
        std::lock_guard lock(mutex_);
        followProfileFolder();
        if (!path.starts_with(profileFolder_)) return;
        if (paths_.size() >= kLimit) paths_.clear();
        paths_[key] = path.substr(profileFolder_.size());
    }
    void forget(const std::string& key) {
        std::lock_guard lock(mutex_);
        paths_.erase(key);
    }

private:
    static constexpr std::size_t kLimit = 65536;  // a few MiB at most

    void followProfileFolder() {
        if (profileFolder_ == folders().profile) return;
        profileFolder_ = folders().profile;
        paths_.clear();
    }

    std::mutex mutex_;
    std::string profileFolder_;
    std::unordered_map<std::string, std::string> paths_;
};

RememberedPaths& paths() {
    static RememberedPaths instance;
    return instance;
}

} // namespace

std::optional<std::string> rememberedPath(const std::string& key) { return paths().find(key); }
void rememberPath(const std::string& key, const std::string& path) { paths().keep(key, path); }
void forgetPath(const std::string& key) { paths().forget(key); }

} // namespace nalo::kernel::store
