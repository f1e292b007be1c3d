#include "Monitor/Service/monitor_library.h"

#include <dlfcn.h>

namespace nalo::monitor {
namespace {

std::string lastError() {
    const char* text = dlerror();
    return text ? text : "unknown error";
}

// The library beside the program, else the one the dynamic linker finds on the library
// path (LD_LIBRARY_PATH, the program's run path ../lib, the system's folders). The run
// path is also tried by hand: a dlopen that a sanitizer's runtime intercepts searches the
// runtime's run path instead of the program's.
void* openLibrary(const std::string& programFolder, std::string& path, std::string& error) {
    const std::string candidates[] = {programFolder + kLibraryName, kLibraryName,
                                      programFolder + "../lib/" + kLibraryName};
    std::string failures;
    for (const std::string& candidate : candidates) {
        if (void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            path = candidate;
            return handle;
        }
        failures += (failures.empty() ? "" : "; ") + lastError();
    }
    error = std::string("cannot load the monitoring library ") + kLibraryName +
            " from the program's folder nor from the library path (" + failures + ")";
    return nullptr;
}

} // namespace

std::optional<MonitorLibrary> MonitorLibrary::load(const std::string& programFolder, std::string& error) {
    MonitorLibrary library;
    // Never closed: the library's entry points are used until the process ends.
    void* handle = openLibrary(programFolder, library.path_, error);
    if (!handle) return std::nullopt;
    const auto bind = [&](const char* name, Entry& into) {
        into = reinterpret_cast<Entry>(dlsym(handle, name));
        if (!into && error.empty()) error = library.path_ + " has no entry point " + name;
    };
    bind("NaloMonitorStart", library.start_);
    bind("NaloMonitorStop", library.stop_);
    bind("NaloMonitorControl128", library.control128_);
    bind("NaloMonitorControl129", library.control129_);
    if (!error.empty()) {
        dlclose(handle);
        return std::nullopt;
    }
    library.setFolders_ = reinterpret_cast<FoldersEntry>(dlsym(handle, "NaloMonitorSetFolders"));
    return library;
}

void MonitorLibrary::setFolders(const std::string& base, const std::string& profile, const std::string& log) const {
    if (setFolders_) setFolders_(base.c_str(), profile.c_str(), log.c_str());
}

void MonitorLibrary::start() const { start_(); }
void MonitorLibrary::stop() const { stop_(); }
void MonitorLibrary::control128() const { control128_(); }
void MonitorLibrary::control129() const { control129_(); }

} // namespace nalo::monitor
