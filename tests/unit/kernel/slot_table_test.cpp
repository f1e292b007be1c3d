/*
 * Tests `SlotTable`. `firstFreeSlot(n)` returns the lowest empty slot, first adding n null slots
 * when none is empty. `place` and `release` fill and empty slots, and `at` gives null past the
 * end. `takeAll` hands back every slot and leaves the table with size 0.
 */
#include "Kernel/core/slot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using nalo::kernel::SlotTable;

TEST(SlotTable, FreeSlotsAreReusedAndTheTableGrowsWhenFull) {
    SlotTable<int> table;
    table.addNullSlots(2);
    EXPECT_EQ(table.firstFreeSlot(100), 0u);
    table.place(0, std::make_unique<int>(10));
    table.place(1, std::make_unique<int>(11));
    // Slots 0 and 1 are both full, so the call adds 100 null slots, making 102, and returns 2.
    EXPECT_EQ(table.firstFreeSlot(100), 2u);
    EXPECT_EQ(table.size(), 102u);
    table.place(2, std::make_unique<int>(12));
    table.release(1);
    EXPECT_EQ(table.firstFreeSlot(100), 1u);
    EXPECT_EQ(*table.at(2), 12);
    // An index past the table's size gives null rather than failing.
    EXPECT_EQ(table.at(500), nullptr);
}

TEST(SlotTable, TakeAllEmptiesTheTable) {
    SlotTable<int> table;
    table.addNullSlots(100);
    table.place(7, std::make_unique<int>(7));
    auto all = table.takeAll();
    EXPECT_EQ(all.size(), 100u);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.at(7), nullptr);
}

TEST(SlotTable, TheFirstFreeSlotIsAlwaysTheLowest) {
    SlotTable<int> table;
    std::vector<bool> taken;
    // Keeps occupancy in a parallel bool vector, resized whenever the table grows by 4. It checks
    // that each slot handed out is the lowest false entry.
    const auto takeFirstFree = [&] {
        const std::size_t slot = table.firstFreeSlot(4);
        taken.resize(table.size());
        const auto lowest = std::find(taken.begin(), taken.end(), false) - taken.begin();
        EXPECT_EQ(slot, static_cast<std::size_t>(lowest));
        table.place(slot, std::make_unique<int>(static_cast<int>(slot)));
        taken[slot] = true;
    };
    for (int i = 0; i < 10; ++i) takeFirstFree();
    for (const std::size_t released : {7u, 3u, 9u}) {
        table.release(released);
        taken[released] = false;
    }
    for (int i = 0; i < 5; ++i) takeFirstFree();
    // The ten first takes grew the table to 12, and the five after the releases gave 3, 7, 9, 10
    // and 11. Here 4 slots are added, making 16, and 13 is filled directly. The next takes must
    // give 12, 14, 15, then grow the table to 20 and give 16.
    table.addNullSlots(4);
    taken.resize(table.size());
    table.place(13, std::make_unique<int>(13));  // a slot above the lowest free one
    taken[13] = true;
    for (int i = 0; i < 4; ++i) takeFirstFree();
}
