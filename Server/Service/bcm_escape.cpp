#include "Service/bcm_escape.h"

#include "Platform/shift_jis.h"

#include <cstdint>

namespace nalo::service {

std::string escapeBroadcastMessage(std::string_view message) {
    // The walk stops once the output could pass this bound; every byte at most doubles, so
    // a message always fits, but the bound keeps the buffer safe whatever the input.
    const std::size_t bound = 2 * message.size() + 4;
    std::string out;
    out.reserve(2 * message.size());
    for (std::size_t pos = 0; pos < message.size() && out.size() + 3 <= bound;) {
        const char byte = message[pos];
        if (platform::sjis::isLeadByte(static_cast<std::uint8_t>(byte))) {
            // A lead byte without its second byte is dropped rather than sent on alone.
            if (pos + 1 < message.size()) out.append(message.substr(pos, 2));
            pos += 2;
            continue;
        }
        ++pos;
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (static_cast<std::uint8_t>(byte) >= 0x20) {
            out.push_back(byte);
        }
    }
    return out;
}

} // namespace nalo::service
