#pragma once
#include <string_view>

namespace nalo::kernel {

// Whether a guest may take `name`. A guest never passes for somebody the directory
// knows, and its name never names a file: the name must be path-safe (so not empty),
// must not end in a kind character ('/', '@', '#'), and must not be, in any ASCII case,
// a registered user id or the id of a listed group, party or agent (bare or suffixed).
bool isAllowedGuestName(std::string_view name);

} // namespace nalo::kernel
