/*
 * Hands out sender colours for a chat log from a fixed table of ten slots, remembering across
 * calls on the same object which sender took which slot.
 */
#include "Cgi/annals/sender_colours.h"

namespace nalo::cgi::annals {
namespace {

constexpr std::uint32_t kSlotColours[] = {0x0000FF, 0xFF0000, 0x008000, 0x808000, 0x000000,
                                          0x800080, 0x008080, 0xFF8000, 0xFF0080, 0x808080};
constexpr std::uint32_t kOverflowColour = 0xFF0000;

} // namespace

std::uint32_t SenderColours::of(std::string_view senderId) {
    for (std::size_t slot = 0; slot < used_; ++slot) {
        // An empty id never matches a slot, so system messages are never found here.
        if (!senderId.empty() && senders_[slot] == senderId) return kSlotColours[slot];
    }
    // Once all ten slots are taken, each unseen sender gets the overflow colour, which is the same
    // value as the second slot's.
    if (used_ == kSlots) return kOverflowColour;
    const std::uint32_t colour = kSlotColours[used_];
    if (!senderId.empty()) senders_[used_++] = std::string(senderId);
    return colour;
}

} // namespace nalo::cgi::annals
