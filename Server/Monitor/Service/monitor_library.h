#pragma once
#include <optional>
#include <string>

// The monitoring library the host runs: libNALOMonitor.so, looked for in the program's
// folder first, then on the library path, with its four entry points bound by name.
namespace nalo::monitor {

inline constexpr const char* kLibraryName = "libNALOMonitor.so";

class MonitorLibrary {
public:
    // Loads the library; nullopt with `error` saying why when it or an entry point is
    // missing.
    static std::optional<MonitorLibrary> load(const std::string& programFolder, std::string& error);

    // Where it was found.
    const std::string& path() const { return path_; }

    // Hands the library the work space's folders when it asks for them (an optional entry
    // point). Each folder ends in '/'.
    void setFolders(const std::string& base, const std::string& profile, const std::string& log) const;
    void start() const;
    void stop() const;
    void control128() const;
    void control129() const;

private:
    using Entry = int (*)();
    using FoldersEntry = void (*)(const char* base, const char* profile, const char* log);

    std::string path_;
    Entry start_ = nullptr;
    Entry stop_ = nullptr;
    Entry control128_ = nullptr;
    Entry control129_ = nullptr;
    FoldersEntry setFolders_ = nullptr;
};

} // namespace nalo::monitor
