#pragma once
#include <string_view>

namespace nalo::platform {

// Compares a secret with a text a client gave. The time taken depends only on the
// secret's length, never on where the two first differ, so a client learns nothing
// from how long a wrong guess took.
bool equalsInConstantTime(std::string_view secret, std::string_view given);

} // namespace nalo::platform
