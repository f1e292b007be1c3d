/*
 * Gives each WorkSpace a new folder under /tmp with Profile, Log and Plugin folders, resolves
 * relative paths against it, and removes the folder with everything in it on destruction. Settings
 * are read and written through the platform ini functions on the settings file. Files are written
 * in binary, creating their folders, and are read through the platform's readWhole. Log file names
 * come from the local year and month of a time.
 */
#include "work_space.h"

#include <Platform/files.h>
#include <Platform/ini.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace nalo::systest {

namespace fs = std::filesystem;
namespace ini = nalo::platform::ini;

namespace {
// A default no setting holds: tells a missing key from an empty one.
constexpr std::string_view kMissing = "\x01missing\x01";
} // namespace

WorkSpace::WorkSpace() {
    std::string pattern = "/tmp/nalo-systest-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer; a
    // failure throws.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (const char* folder : {"Profile", "Log", "Plugin"}) fs::create_directory(path(folder));
}

WorkSpace::~WorkSpace() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws.
    fs::remove_all(root_, ignored);
}

std::string WorkSpace::path(std::string_view relative) const {
    return root_ + "/" + std::string(relative);
}

void WorkSpace::setSetting(std::string_view section, std::string_view key, std::string_view value) {
    if (!ini::writeString(path(kSettingsFile), section, key, value))
        throw std::runtime_error("cannot write " + path(kSettingsFile));
}

void WorkSpace::setSetting(std::string_view section, std::string_view key, int value) {
    setSetting(section, key, std::to_string(value));
}

std::optional<std::string> WorkSpace::setting(std::string_view section, std::string_view key) const {
    std::string value = ini::readString(path(kSettingsFile), section, key, kMissing);
    // readString answers the default when the key is absent, so a match means missing, while a key
    // set to empty text still comes back as an empty string.
    if (value == kMissing) return std::nullopt;
    return value;
}

void WorkSpace::writeFile(std::string_view relative, std::string_view bytes) {
    const fs::path target = path(relative);
    fs::create_directories(target.parent_path());
    // Truncates, so nothing of an earlier, longer content remains.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + target.string());
}

std::optional<std::string> WorkSpace::readFile(std::string_view relative) const {
    // Under a shared lock, so a record being written by the server is never read half.
    return nalo::platform::files::readWhole(path(relative));
}

bool WorkSpace::exists(std::string_view relative) const {
    return fs::exists(path(relative));
}

std::vector<std::string> WorkSpace::findFiles(std::string_view relative, std::string_view name) const {
    std::vector<std::string> found;
    std::error_code error;
    // Iteration stops at the first error, a missing folder included, and the names found so far
    // are returned relative to the root.
    for (fs::recursive_directory_iterator it(path(relative), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename() == name)
            found.push_back(fs::relative(it->path(), root_).string());
    }
    return found;
}

std::string WorkSpace::monthFolder(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    // tm_year counts from 1900 and tm_mon from 0; the month is padded to two digits.
    std::snprintf(text, sizeof text, "Log/%04d/%02d", local.tm_year + 1900, local.tm_mon + 1);
    return text;
}

std::string WorkSpace::eventLogFile(std::time_t when) { return monthFolder(when) + "/Event.log"; }

std::string WorkSpace::loginLogFile(std::time_t when) { return monthFolder(when) + "/Login.log"; }

} // namespace nalo::systest
