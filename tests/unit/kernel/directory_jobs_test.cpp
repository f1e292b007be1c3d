// The directory's jobs on a started kernel: agents kept on line as the agent list
// changes, and the hourly expiry walk driven by the tick.
#include "Kernel/directory/agent_sessions.h"
#include "Kernel/directory/expiry.h"
#include "Kernel/directory/presence.h"
#include "Store/profile_store.h"
#include "Platform/clock.h"
#include "started_kernel.h"

#include <thread>

using namespace nalo::kernel;

namespace {

// First line of each list file written below; the agent and group names follow it, one per line.
constexpr const char* kHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

// Before the kernel starts, writes one helper agent and one group, "ending", whose limit year is
// 2030.
class DirectoryJobs : public nalo::kernel::testing::StartedKernel {
protected:
    void prepare() override {
        writeProfileFile("Agent/AgentInfo.ini", std::string(kHeader) + "helper#\r\n");
        // HelperAgent=1 puts the agent into server().helperAgents, and UserStateString becomes its
        // presence text.
        writeProfileFile("Agent/helper#/Property.ini", "[UserInfo]\r\nHelperAgent=1\r\nUserStateString=ready\r\n");
        writeProfileFile("Group/Groupinfo.ini", std::string(kHeader) + "ending\r\n");
        writeProfileFile("Group/ending/Property.ini", "[UserInfo]\r\nLimitType=0\r\nLimitYY=2030\r\n");
    }
};

} // namespace

// Lookup ignores case, so HELPER# finds helper#. The reload acts only on a changed list and keeps
// existing sessions: helper# stays the same object after both calls.
TEST_F(DirectoryJobs, AgentsAreOnLineAndReloadedWhenTheListChanges) {
    TalkSession* helper = findLoggedInSession("HELPER#");
    ASSERT_NE(helper, nullptr);
    EXPECT_TRUE(helper->isAgent());
    EXPECT_EQ(helper->presenceCode, kOnLine);
    EXPECT_EQ(helper->presenceText, "ready");
    EXPECT_EQ(server().helperAgents, std::vector<std::string>{"helper#"});

    reloadAgentsWhenListChanged(0);  // unchanged list: the same session
    EXPECT_EQ(findLoggedInSession("helper#"), helper);

    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a new modification time
    // sales# gets a session though it has no Property.ini, notanagent gets none, and helperAgents
    // still lists only helper#, the one with HelperAgent=1.
    writeProfileFile("Agent/AgentInfo.ini", std::string(kHeader) + "helper#\r\nsales#\r\nnotanagent\r\n");
    reloadAgentsWhenListChanged(0);
    EXPECT_EQ(findLoggedInSession("helper#"), helper);
    ASSERT_NE(findLoggedInSession("sales#"), nullptr);
    EXPECT_EQ(findLoggedInSession("notanagent"), nullptr);
    EXPECT_EQ(server().helperAgents, std::vector<std::string>{"helper#"});
}

// The manual clock's tick starts at 1000 ms; after the reset, the wall clock moves ten years on,
// past the 2030 limit.
TEST_F(DirectoryJobs, HourlyWalkExpiresOnceAnHourHasPassed) {
    nalo::platform::ManualClock clock(1000, nalo::platform::clock::now());
    nalo::platform::clock::install(&clock);
    resetExpiryClock(clock.tick());
    clock.setNow(clock.now() + 10 * 366 * 24 * 3600);  // past the limit in 2030

    hourlyExpiryCheck(clock.tick() + 3600 * 1000);  // not an hour yet
    EXPECT_EQ(profiles().getInt("ending/", nalo::store::kGroup, "UserStateCode", 1), 1);
    // Exactly 3,600,000 ms since the reset isn't enough, but 3,601,000 runs the walk. The walk
    // closes the group, setting UserStateCode and Open to 0; the getInt default of 1 stands for an
    // unchanged value.
    hourlyExpiryCheck(clock.tick() + 3601 * 1000);
    EXPECT_EQ(profiles().getInt("ending/", nalo::store::kGroup, "UserStateCode", 1), 0);
    EXPECT_EQ(profiles().getInt("ending/", nalo::store::kGroup, "Open", 1), 0);
    // Puts the real clock back for the tests that follow.
    nalo::platform::clock::install(nullptr);
}

// The tick starts 4096 ms before the 32-bit wrap, and 5 is below it: counted across the wrap only
// 4101 ms have passed, yet the walk runs.
TEST_F(DirectoryJobs, HourlyWalkRunsWhenTheTickWraps) {
    nalo::platform::ManualClock clock(0xFFFFF000u, nalo::platform::clock::now() + 10 * 366 * 24 * 3600);
    nalo::platform::clock::install(&clock);
    resetExpiryClock(clock.tick());
    hourlyExpiryCheck(5);
    EXPECT_EQ(profiles().getInt("ending/", nalo::store::kGroup, "UserStateCode", 1), 0);
    nalo::platform::clock::install(nullptr);
}
