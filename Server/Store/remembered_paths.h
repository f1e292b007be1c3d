#pragma once
#include "Platform/files.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace nalo::store {

// Full paths of the store's files as resolved ignoring case, remembered while they
// lead to their file: resolving costs a lookup on disk and string work at every use,
// more than the cached read it serves. Keys name a file of the store (a relative path,
// or a kind and id). Paths are kept below the profile folder.
class RememberedPaths {
public:
    explicit RememberedPaths(std::string profileFolder) : profileFolder_(std::move(profileFolder)) {}

    std::optional<std::string> find(const std::string& key);
    void keep(const std::string& key, const std::string& path);
    void forget(const std::string& key);

    // Calls `use(path, remembered)` with the file's full path: the remembered one first,
    // with which `use` must not create the file (a file of another case may have taken
    // its place). `use` gives a result that converts to false when it found no file
    // there. A path that served is remembered; a remembered path whose file is gone is
    // resolved afresh (`resolve`) and tried again, so a folder renamed to another case
    // is followed.
    template <typename Resolve, typename Use>
    auto with(const std::string& key, Resolve resolve, Use use) -> decltype(use(std::string(), true)) {
        if (const std::optional<std::string> known = find(key)) {
            auto result = use(*known, true);
            if (result || platform::files::stamp(*known).exists) return result;  // served, or failed otherwise
            forget(key);
        }
        const std::string path = resolve();
        auto result = use(path, false);
        if (result && !path.empty()) keep(key, path);
        return result;
    }

private:
    static constexpr std::size_t kLimit = 65536;  // a few MiB at most

    const std::string profileFolder_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::string> paths_;
};

} // namespace nalo::store
