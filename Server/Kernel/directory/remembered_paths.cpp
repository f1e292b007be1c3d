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
        return found->second;
    }
    void keep(const std::string& key, const std::string& path) {
        std::lock_guard lock(mutex_);
        followProfileFolder();
        if (paths_.size() >= kLimit) paths_.clear();
        paths_[key] = path;
    }
    void forget(const std::string& key) {
        std::lock_guard lock(mutex_);
        paths_.erase(key);
    }

private:
    static constexpr std::size_t kLimit = 65536;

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
