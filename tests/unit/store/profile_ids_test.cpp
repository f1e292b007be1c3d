#include "Store/profile_ids.h"

#include <gtest/gtest.h>

using namespace nalo::store;

TEST(ProfileIds, TheLastCharacterGivesTheKind) {
    const struct {
        std::string_view id;
        IdKind kind;
        std::string_view bare;
    } cases[] = {
        {"alice", kUser, "alice"},
        {"sales/", kGroup, "sales"},
        {"x/", kGroup, "x"},
        {"/", kUser, "/"},  // a one-character id is always a user id
        {"@", kUser, "@"},
        {"fans@", kParty, "fans"},
        {"bot#", kAgent, "bot"},
        {"", kUser, ""},
        // '@' (0x40) is also the second byte of double-byte characters.
        {"x\x81\x40", kUser, "x\x81\x40"},
        {"\x95\x5c@", kParty, "\x95\x5c"},
        {"\x95\x5c/", kGroup, "\x95\x5c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kindOf(c.id), c.kind) << c.id;
        EXPECT_EQ(bareId(c.id), c.bare) << c.id;
    }
}

TEST(ProfileIds, OnlyIdsThatNameOneFolderArePathSafe) {
    const struct {
        std::string_view id;
        bool safe;
    } cases[] = {
        {"alice", true},
        {"x/", true},             // group x
        {"bot#", true},
        {"fans@", true},
        {"a..b", true},           // a name, not a step up
        {"a\x95\x5c", true},      // 0x5C as a second byte is part of its character
        {"\x95\x5c/", true},
        {"", false},
        {"/", false},
        {"../x", false},
        {"..", false},
        {"../", false},
        {"..@", false},
        {"..#", false},           // its member list would lie in Agent/../
        {".", false},
        {"./", false},
        {"a/b", false},
        {"a/b/", false},
        {"//", false},
        {"a\\b", false},
        {"a\\/", false},
        {"\\", false},
        {"\x95\x5c\\", false},    // the second backslash stands alone
        {"a\x95/b", false},       // '/' is never a second byte
        {"\x01" "a", false},
        {"a\x1f", false},
        {"a\tb", false},
        {std::string_view("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPathSafe(c.id), c.safe) << c.id;
}
