/*
 * Checks that a set event stays set through any number of waits until reset() clears it, and that
 * set() on another thread releases a thread already blocked in waitFor(). A wait that times out
 * returns false.
 */
#include "Platform/manual_reset_event.h"

#include <gtest/gtest.h>

#include <thread>

namespace nalo::platform {
namespace {

using namespace std::chrono_literals;

TEST(ManualResetEvent, StaysSignalledUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.waitFor(10ms));
    event.set();
    EXPECT_TRUE(event.waitFor(0ms));
    EXPECT_TRUE(event.waitFor(0ms));
    event.reset();
    EXPECT_FALSE(event.isSet());
    EXPECT_FALSE(event.waitFor(10ms));
}

TEST(ManualResetEvent, WakesAWaitingThread) {
    ManualResetEvent event;
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        event.set();
    });
    EXPECT_TRUE(event.waitFor(10s));
    setter.join();
}

} // namespace
} // namespace nalo::platform
