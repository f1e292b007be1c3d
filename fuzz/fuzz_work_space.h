#pragma once
// A work space of the fuzzers' own: a fresh folder (in /dev/shm when there is one, so
// that the many small rewrites cost little), removed at exit.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

namespace nalo::fuzz {

class FuzzWorkSpace {
public:
    FuzzWorkSpace() {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                      : std::filesystem::temp_directory_path();
        std::string pattern = (base / "nalo-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern + "/";
        std::filesystem::create_directories(profile());
        std::filesystem::create_directories(log());
    }
    ~FuzzWorkSpace() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FuzzWorkSpace(const FuzzWorkSpace&) = delete;
    FuzzWorkSpace& operator=(const FuzzWorkSpace&) = delete;

    // Each ends in '/'.
    const std::string& root() const { return root_; }
    std::string profile() const { return root_ + "Profile/"; }
    std::string log() const { return root_ + "Log/"; }

    // Writes the bytes to a new file below the profile folder (so that caches that know
    // a file by its stamp see a change), making its folders.
    void writeProfileFile(const std::string& relative, std::string_view bytes) const {
        const std::filesystem::path path = profile() + relative;
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::string root_;
};

// Every file below `folder`, by path relative to it, with its bytes.
inline std::map<std::string, std::string> readFolder(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[std::filesystem::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// Every entry below a folder by path, with its inode: what tells a folder whose
// files were replaced, added or removed, without reading them.
using FolderEntries = std::map<std::string, ino_t>;
inline FolderEntries folderEntries(const std::string& folder) {
    FolderEntries entries;
    std::vector<std::string> pending = {folder};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        DIR* directory = ::opendir(current.c_str());
        if (!directory) continue;
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = current + std::string(name);
            entries[path] = entry->d_ino;
            if (entry->d_type == DT_DIR) pending.push_back(path + "/");
        }
        ::closedir(directory);
    }
    return entries;
}

} // namespace nalo::fuzz
