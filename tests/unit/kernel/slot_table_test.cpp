#include "Kernel/core/slot_table.h"

#include <gtest/gtest.h>

using nalo::kernel::SlotTable;

TEST(SlotTable, FreeSlotsAreReusedAndTheTableGrowsWhenFull) {
    SlotTable<int> table;
    table.addNullSlots(2);
    EXPECT_EQ(table.firstFreeSlot(100), 0u);
    table.place(0, std::make_unique<int>(10));
    table.place(1, std::make_unique<int>(11));
    EXPECT_EQ(table.firstFreeSlot(100), 2u);
    EXPECT_EQ(table.size(), 102u);
    table.place(2, std::make_unique<int>(12));
    table.release(1);
    EXPECT_EQ(table.firstFreeSlot(100), 1u);
    EXPECT_EQ(*table.at(2), 12);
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
