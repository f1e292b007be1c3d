/*
 * Passes each settings read and write on to the work space's profile store, with the file name
 * moved to the front of the argument list. Integers are written as their decimal text.
 */
#include "Kernel/core/settings.h"

#include "Kernel/core/work_space.h"

namespace nalo::kernel::settings {

// The profile store is the one that resolves the name below the profile folder.
std::string profilePath(std::string_view file) { return profiles().profilePath(file); }

int readInt(std::string_view section, std::string_view key, int fallback, std::string_view file) {
    return profiles().readInt(file, section, key, fallback);
}

std::string readText(std::string_view section, std::string_view key, std::string_view fallback,
                     std::string_view file) {
    return profiles().readText(file, section, key, fallback);
}

bool writeInt(std::string_view section, std::string_view key, int value, std::string_view file) {
    // Goes through writeText, so an integer is stored as text: for example, 2222 becomes "2222".
    return writeText(section, key, std::to_string(value), file);
}

bool writeText(std::string_view section, std::string_view key, std::string_view value, std::string_view file) {
    return profiles().writeText(file, section, key, value);
}

} // namespace nalo::kernel::settings
