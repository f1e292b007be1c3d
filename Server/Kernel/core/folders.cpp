/*
 * Works out the server's folders. resolveFolders takes the ini file from the override or as
 * vesk.Ini in the application folder. It reads the [WorkSpace] base folder unless one is given,
 * then takes the profile, log and plugin folders from the ini or defaults them under the base.
 * Each resolved folder ends in '/'. kernelLibraryFolder uses dladdr to find the folder of the
 * loaded file that contains this code.
 */
#include "Kernel/core/work_space.h"

#include "Platform/files.h"
#include "Platform/ini.h"

#include <dlfcn.h>
#include <filesystem>

namespace nalo::kernel {
namespace {

// The maximum length handed to the ini reader for a folder value.
constexpr std::size_t kPathBuffer = 260;

std::string withTrailingSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// The full-path form of a folder: absolute, with `.` and `..` folded, no trailing '/'.
std::string fullPath(const std::string& path) {
    // Example: /opt/app/bin/../WorkSpace becomes /opt/app/WorkSpace. A bare "/" is kept, because
    // the loop stops at one character.
    std::string full = std::filesystem::absolute(path).lexically_normal().string();
    while (full.size() > 1 && full.back() == '/') full.pop_back();
    return full;
}

std::string readFolderKey(const std::string& iniFile, const char* key, const std::string& fallback) {
    return platform::files::normalizeSeparators(
        platform::ini::readString(iniFile, "WorkSpace", key, fallback, kPathBuffer));
}

} // namespace

bool resolveFolders(const std::string& applicationFolder, const FolderOverrides& overrides, Folders& folders) {
    folders.application = applicationFolder;
    // applicationFolder is joined directly to a name, so it must already end in '/'.
    const std::string iniFile = overrides.iniFile.empty() ? applicationFolder + "vesk.Ini" : overrides.iniFile;
    const std::string defaultBase = fullPath(applicationFolder + "../WorkSpace");
    std::string base = overrides.baseFolder.empty() ? readFolderKey(iniFile, "BaseFolder", defaultBase)
                                                    : platform::files::normalizeSeparators(overrides.baseFolder);
    // Only an empty base fails. By then only the application folder has been set.
    if (base.empty()) return false;
    folders.base = withTrailingSlash(base);
    // Sub-folder defaults follow the chosen base, including an overridden one.
    folders.profile = withTrailingSlash(readFolderKey(iniFile, "ProFolder", folders.base + "Profile/"));
    folders.log = withTrailingSlash(readFolderKey(iniFile, "LogFolder", folders.base + "Log/"));
    folders.plugin = withTrailingSlash(readFolderKey(iniFile, "PluginFolder", folders.base + "Plugin/"));
    return true;
}

std::string kernelLibraryFolder() {
    Dl_info info{};
    // Returns "./" when the address cannot be resolved. Otherwise the '/' is kept:
    // /usr/lib/nalo/libk.so gives /usr/lib/nalo/.
    if (dladdr(reinterpret_cast<void*>(&kernelLibraryFolder), &info) == 0 || info.dli_fname == nullptr) return "./";
    std::string path = fullPath(info.dli_fname);
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace nalo::kernel
