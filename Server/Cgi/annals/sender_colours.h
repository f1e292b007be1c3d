#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The colours in which a chat log shows its senders: each of the first ten senders keeps
// a colour of its own; every further sender is shown in red.
namespace nalo::cgi::annals {

class SenderColours {
public:
    // The colour (0xRRGGBB) of the sender. A new sender takes the next free slot; an empty
    // id (the system's messages) takes the colour of the next free slot without keeping it.
    std::uint32_t of(std::string_view senderId);

private:
    static constexpr std::size_t kSlots = 10;
    std::array<std::string, kSlots> senders_;
    std::size_t used_ = 0;
};

} // namespace nalo::cgi::annals
