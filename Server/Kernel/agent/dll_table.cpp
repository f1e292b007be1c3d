/*
 * Keeps one entry per module key, holding a dlopen handle and the prototypes declared for it. Both
 * declare and load can create the entry, so prototypes may come before or after the load. Module
 * keys match ignoring case, while function names match exactly. signatureOf checks the module,
 * then the prototype, then the handle, and the native call uses it before dlsym. The destructor
 * closes every handle still open.
 */
#include "Kernel/agent/dll_table.h"

#include "Kernel/core/text.h"
#include "Platform/files.h"

#include <algorithm>
#include <dlfcn.h>
#include <utility>

namespace nalo::kernel::agent {
namespace {

constexpr std::size_t kMaxModuleKeyBytes = 255;

bool isSignatureLetter(char letter) { return letter == '0' || letter == 'S' || letter == 'V'; }

bool isValidSignature(std::string_view signature) {
    // A signature is the return letter plus up to 20 parameter letters, so 1 to 21 letters in all.
    // For example, "0SS" declares a LONG return with two STRING parameters.
    return !signature.empty() && signature.size() - 1 <= kMaxNativeParameters &&
           std::all_of(signature.begin(), signature.end(), isSignatureLetter);
}

} // namespace

DllTable::~DllTable() {
    for (Entry& entry : entries_) {
        if (entry.handle != nullptr) dlclose(entry.handle);
    }
}

DllTable::Entry* DllTable::find(std::string_view module) {
    // The non-const overload reuses the const search and removes const from its result.
    return const_cast<Entry*>(std::as_const(*this).find(module));
}

const DllTable::Entry* DllTable::find(std::string_view module) const {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [module](const Entry& entry) { return equalsIgnoreCase(entry.module, module); });
    return found == entries_.end() ? nullptr : &*found;
}

bool DllTable::declare(std::string_view module, std::string_view function, std::string_view signature) {
    if (!isValidSignature(signature)) return false;
    Entry* entry = find(module);
    // A prototype may be declared before its library is loaded, so the entry starts without a
    // handle.
    if (entry == nullptr) entry = &entries_.emplace_back(Entry{std::string(module), nullptr, {}});
    auto& prototypes = entry->prototypes;
    auto same = std::find_if(prototypes.begin(), prototypes.end(),
                             [function](const Prototype& prototype) { return prototype.function == function; });
    if (same != prototypes.end()) {
        // Re-declaring a function replaces its signature in place, keeping one prototype per
        // function name.
        same->signature = signature;
    } else {
        prototypes.push_back(Prototype{std::string(function), std::string(signature)});
    }
    return true;
}

bool DllTable::load(std::string_view path) {
    // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails here
    // rather than at a later call.
    void* handle = dlopen(platform::files::normalizeSeparators(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return false;
    std::string key = moduleKey(path);
    Entry* entry = find(key);
    // A library loaded again under the same key keeps its earlier load: the entry only
    // remembers the newest handle.
    if (entry == nullptr) {
        entries_.push_back(Entry{std::move(key), handle, {}});
    } else {
        entry->handle = handle;
    }
    return true;
}

std::optional<bool> DllTable::free(std::string_view path) {
    Entry* entry = find(moduleKey(path));
    if (entry == nullptr) return std::nullopt;
    if (entry->handle != nullptr) {
        dlclose(entry->handle);
        // The entry and its prototypes stay, so a later load under the same key can use them
        // again.
        entry->handle = nullptr;
    }
    return true;
}

std::optional<std::string> DllTable::signatureOf(std::string_view module, std::string_view function,
                                                 NativeCallError& error) const {
    error = NativeCallError::None;
    const Entry* entry = find(module);
    if (entry == nullptr) {
        error = NativeCallError::Syntax;
        return std::nullopt;
    }
    auto prototype = std::find_if(entry->prototypes.begin(), entry->prototypes.end(),
                                  [function](const Prototype& candidate) { return candidate.function == function; });
    if (prototype == entry->prototypes.end()) {
        error = NativeCallError::NoPrototype;
        return std::nullopt;
    }
    // A declared prototype whose library was freed or never loaded gives NotLoaded.
    if (entry->handle == nullptr) {
        error = NativeCallError::NotLoaded;
        return std::nullopt;
    }
    return prototype->signature;
}

std::string DllTable::moduleKey(std::string_view path) {
    std::string name = platform::files::normalizeSeparators(path);
    if (std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // For example, "dir/Tools.v2.so" loses its folder and then only its last extension, giving
    // "Tools.v2". A name without a dot is kept whole.
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    if (name.size() > kMaxModuleKeyBytes) name.resize(kMaxModuleKeyBytes);
    return name;
}

} // namespace nalo::kernel::agent
