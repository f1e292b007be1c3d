#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::systest {

// A throw-away work space for one server: a fresh folder under /tmp with Profile/, Log/
// and Plugin/, removed with the object. Paths given to it are relative to its root.
class WorkSpace {
public:
    WorkSpace();
    ~WorkSpace();
    WorkSpace(const WorkSpace&) = delete;
    WorkSpace& operator=(const WorkSpace&) = delete;

    const std::string& root() const { return root_; }
    std::string path(std::string_view relative) const;

    // Settings in Profile/SeverInfo.ini (Shift_JIS values), written with the same INI
    // rules and file locks as the server's own writes.
    static constexpr std::string_view kSettingsFile = "Profile/SeverInfo.ini";
    void setSetting(std::string_view section, std::string_view key, std::string_view value);
    void setSetting(std::string_view section, std::string_view key, int value);
    // nullopt when the key is missing; an empty text when it is present but empty.
    std::optional<std::string> setting(std::string_view section, std::string_view key) const;

    // Any file below the root; folders are created as needed.
    void writeFile(std::string_view relative, std::string_view bytes);
    std::optional<std::string> readFile(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // Every file below `relative` whose name is `name`, as paths relative to the root.
    std::vector<std::string> findFiles(std::string_view relative, std::string_view name) const;

    // "Log/YYYY/MM" of a moment in local time, and the two logs kept there.
    static std::string monthFolder(std::time_t when);
    static std::string eventLogFile(std::time_t when);
    static std::string loginLogFile(std::time_t when);

private:
    std::string root_;
};

} // namespace nalo::systest
