#pragma once
#include "Platform/files.h"

#include <optional>
#include <string>

namespace nalo::kernel::store {

// Full paths of the store's files as resolved ignoring case, remembered while they
// lead to their file: resolving costs a lookup on disk and string work at every use,
// more than the cached read it serves. Keys name a file of the store (a relative path,
// or a kind and id). A start on another work space begins afresh.
std::optional<std::string> rememberedPath(const std::string& key);
void rememberPath(const std::string& key, const std::string& path);
void forgetPath(const std::string& key);

// Calls `use(path, remembered)` with the file's full path: the remembered one first,
// with which `use` must not create the file (a file of another case may have taken its
// place). `use` gives a result that converts to false when it found no file there. A
// path that served is remembered; a remembered path whose file is gone is resolved
// afresh (`resolve`) and tried again, so a folder renamed to another case is followed.
template <typename Resolve, typename Use>
auto withRememberedPath(const std::string& key, Resolve resolve, Use use) -> decltype(use(std::string(), true)) {
    if (const std::optional<std::string> known = rememberedPath(key)) {
        auto result = use(*known, true);
        if (result || platform::files::stamp(*known).exists) return result;  // served, or failed otherwise
        forgetPath(key);
    }
    const std::string path = resolve();
    auto result = use(path, false);
    if (result && !path.empty()) rememberPath(key, path);
    return result;
}

} // namespace nalo::kernel::store
