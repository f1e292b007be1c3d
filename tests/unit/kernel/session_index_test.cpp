#include "Kernel/core/session_index.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace nalo::kernel {
namespace {

using Numbers = std::vector<std::uint32_t>;

// Sessions by number with the one id each holds; a missing number is a free slot.
struct Table {
    std::map<std::uint32_t, std::string> ids;
    Numbers find(SessionIndex& index, std::string_view id) {
        return index.find(id, [&](std::uint32_t number, std::string_view wanted, std::uint64_t key) {
            const auto held = ids.find(number);
            if (held == ids.end() || platform::sjis::foldedHash(held->second) != key) return SessionIndex::Check::holdsNone;
            return platform::sjis::equalsIgnoreCase(held->second, wanted) ? SessionIndex::Check::matches
                                                                          : SessionIndex::Check::holdsAnotherOfTheKey;
        });
    }
};

TEST(SessionIndex, FindsTheSessionsHoldingAnIdInSlotOrderIgnoringCase) {
    SessionIndex index;
    Table table{{{7, "Alice"}, {2, "alice"}, {5, "bob"}}};
    for (const auto& [number, id] : table.ids) index.note(id, number);
    index.note("alice", 2);  // noted twice, listed once
    EXPECT_EQ(table.find(index, "ALICE"), (Numbers{2, 7}));
    EXPECT_EQ(table.find(index, "bob"), (Numbers{5}));
    EXPECT_EQ(table.find(index, "carol"), Numbers{});
}

TEST(SessionIndex, DropsNumbersWhoseSessionLeftOrTookAnotherId) {
    SessionIndex index;
    Table table{{{1, "alice"}, {2, "alice"}, {3, "alice"}}};
    for (const auto& [number, id] : table.ids) index.note(id, number);
    table.ids.erase(1);     // the slot was freed
    table.ids[2] = "bob";  // the slot went to another user
    index.note("bob", 2);
    EXPECT_EQ(table.find(index, "alice"), (Numbers{3}));
    EXPECT_EQ(index.size(), 2u);  // alice's 3 and bob's 2
    EXPECT_EQ(table.find(index, "bob"), (Numbers{2}));
}

} // namespace
} // namespace nalo::kernel
