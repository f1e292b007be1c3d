/*
 * Reads random bytes from getrandom, retrying interrupted and partial reads until the buffer is
 * full, and masks four of them to a non-negative 31-bit number.
 */
#include "Platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace nalo::platform::random {

bool fill(void* bytes, std::size_t size) {
    auto* next = static_cast<unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t got = ::getrandom(next, size, 0);
        if (got < 0) {
            // A signal interrupted the call; try again.
            if (errno == EINTR) continue;
            return false;
        }
        next += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::int32_t> number31() {
    std::uint32_t bits = 0;
    if (!fill(&bits, sizeof bits)) return std::nullopt;
    return static_cast<std::int32_t>(bits & 0x7FFFFFFFu);
}

} // namespace nalo::platform::random
