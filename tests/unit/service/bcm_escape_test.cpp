#include "Service/bcm_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace nalo::service {
namespace {

TEST(BroadcastEscape, ControlBytesBackslashesAndDoubleByteCharacters) {
    struct Case {
        std::string message;
        std::string escaped;
    } cases[] = {
        {"a\r\nb", "a\\nb"},                       // the carriage return dropped
        {"a\nb\n", "a\\nb\\n"},
        {"tab\there", "tab\\there"},
        {"c:\\dir", "c:\\\\dir"},
        {"\x95\x5C\x8B\x40", "\x95\x5C\x8B\x40"},  // a second byte 0x5C is not doubled
        {"\x81\n", "\x81\n"},                     // nor is a second byte that is a line feed
        {"bell\a\x1B" "end\x7F", "bellend\x7F"},    // other control bytes dropped
        {"", ""},
        {"dangling\x95", "dangling"},              // a lead byte without its second byte
    };
    for (const auto& [message, escaped] : cases)
        EXPECT_EQ(escapeBroadcastMessage(message), escaped) << message;
}

TEST(BroadcastEscape, AMessageThatDoublesWhollyStillFitsItsBuffer) {
    for (const char doubled : {'\n', '\t', '\\'}) {
        const std::string message(1000, doubled);
        const std::string escaped = escapeBroadcastMessage(message);
        EXPECT_EQ(escaped.size(), 2 * message.size()) << int(doubled);
        EXPECT_LT(escaped.size(), escapedMessageCapacity(message.size()));
    }
}

} // namespace
} // namespace nalo::service
