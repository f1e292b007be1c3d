#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

// Numbers nobody can predict, from the operating system's cryptographic source.
namespace nalo::platform::random {

// Fills `size` bytes at `bytes`; false when the source cannot give them.
bool fill(void* bytes, std::size_t size);

// A number from 0 to 2^31 - 1; nullopt when the source cannot give one.
std::optional<std::int32_t> number31();

} // namespace nalo::platform::random
