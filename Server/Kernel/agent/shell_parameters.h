#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel::agent {

// Splits the parameter text of `Shell` into a program's arguments: blanks separate
// them, except inside double quotes; the quotes themselves are dropped, and "" stands
// for an empty argument.
std::vector<std::string> splitShellParameters(std::string_view parameters);

} // namespace nalo::kernel::agent
