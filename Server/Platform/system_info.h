#pragma once
#include <string>

namespace nalo::platform {

// The machine's host name.
std::string computerName();

} // namespace nalo::platform
