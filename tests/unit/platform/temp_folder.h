/*
 * Test helpers for file work. TempFolder creates a uniquely named folder under the system
 * temporary folder with mkdtemp and removes it, with everything in it, when destroyed. The free
 * functions write and read whole files byte for byte.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nalo::platform::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
// path() ends in '/'.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nalo-platform-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable buffer.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern + "/";
    }
    ~TempFolder() {
        std::error_code ignored;
        // Uses the error-code overload so the destructor never throws.
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is blocked so that only one object removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline void writeFileBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace nalo::platform::testing
