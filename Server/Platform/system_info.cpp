/*
 * Returns the host name, or an empty string when gethostname fails.
 */
#include "Platform/system_info.h"

#include <unistd.h>

namespace nalo::platform {

std::string computerName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

} // namespace nalo::platform
