#include "Platform/constant_time.h"

#include <cstddef>

namespace nalo::platform {

bool equalsInConstantTime(std::string_view secret, std::string_view given) {
    // Every byte of the secret is looked at, whatever the given text holds; volatile keeps
    // the compiler from ending the loop at the first difference.
    volatile unsigned char difference = secret.size() == given.size() ? 0 : 1;
    for (std::size_t at = 0; at < secret.size(); ++at) {
        const unsigned char theirs = at < given.size() ? static_cast<unsigned char>(given[at]) : 0;
        difference = difference | (static_cast<unsigned char>(secret[at]) ^ theirs);
    }
    return difference == 0;
}

} // namespace nalo::platform
