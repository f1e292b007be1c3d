#include "Kernel/core/settings.h"

#include "Kernel/core/folders.h"
#include "Platform/files.h"
#include "Platform/ini.h"

namespace nalo::kernel::settings {

std::string profilePath(std::string_view file) {
    return platform::files::resolveCaseless(folders().profile, file);
}

int readInt(std::string_view section, std::string_view key, int fallback, std::string_view file) {
    return platform::ini::readInt(profilePath(file), section, key, fallback);
}

std::string readText(std::string_view section, std::string_view key, std::string_view fallback,
                     std::string_view file) {
    return platform::ini::readString(profilePath(file), section, key, fallback);
}

bool writeInt(std::string_view section, std::string_view key, int value, std::string_view file) {
    return writeText(section, key, std::to_string(value), file);
}

bool writeText(std::string_view section, std::string_view key, std::string_view value, std::string_view file) {
    return platform::ini::writeString(profilePath(file), section, key, value);
}

} // namespace nalo::kernel::settings
