#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace nalo::service {

// The bytes the host sets aside for the escaped form of a broadcast message of `length`
// bytes, NUL included.
constexpr std::size_t escapedMessageCapacity(std::size_t length) { return 2 * length + 132; }

// A broadcast message as the kernel takes it: a line feed becomes backslash and "n", a tab
// backslash and "t", a backslash two backslashes; other control bytes (the carriage return
// among them) are dropped; a double-byte character is copied whole, so a second byte that
// looks like a backslash stays as it is. The text never outgrows escapedMessageCapacity.
std::string escapeBroadcastMessage(std::string_view message);

} // namespace nalo::service
