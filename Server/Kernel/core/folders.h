#pragma once
#include <string>

namespace nalo::kernel {

// The work-space folders, each ending in '/'. Resolved at every start.
struct Folders {
    std::string application;  // folder of the kernel library
    std::string base;
    std::string profile;
    std::string log;
    std::string plugin;
};

// Where the folder configuration comes from. Empty members take their defaults:
// `vesk.Ini` beside the library, and the base folder that file names.
struct FolderOverrides {
    std::string iniFile;
    std::string baseFolder;
};

// Resolves the folders into `folders`. False (and `folders` untouched but for the
// application folder) when the base folder comes out empty.
bool resolveFolders(const std::string& applicationFolder, const FolderOverrides& overrides, Folders& folders);

// The folder of the loaded kernel library, ending in '/'.
std::string kernelLibraryFolder();

} // namespace nalo::kernel
