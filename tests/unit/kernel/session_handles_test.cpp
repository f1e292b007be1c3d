// Sessions are named by handle wherever something reaches them later: a job posted for a
// session, or a call that the session takes part in. A newcomer that takes over a freed
// slot is never reached by what was meant for the session before it. Driven in process
// on a started kernel with relay clients and a clock the test moves.
#include "Kernel/conversation/call_table.h"
#include "Kernel/core/talk_server.h"
#include "Platform/clock.h"
#include "Platform/message_loop.h"
#include "started_kernel.h"

#include <string>
#include <vector>

using namespace nalo::kernel;

namespace {


class SessionHandles : public nalo::kernel::testing::StartedKernel {
protected:
    void prepare() override {
        nalo::platform::clock::install(&manualClock);
        writeUsers({"alice", "bob", "carol"});
    }
    void TearDown() override {
        StartedKernel::TearDown();
        nalo::platform::clock::install(nullptr);
    }

    std::string newClient() { return poll("0", ""); }
    std::string loggedIn(const std::string& id) {
        const std::string key = newClient();
        poll(key, "user " + id);
        EXPECT_NE(poll(key, "pass " + id).find("+OK\r\n"), std::string::npos) << id;
        poll(key, "");
        return key;
    }
    static TalkSession& sessionOf(std::string_view key) {
        return *server().session(static_cast<std::size_t>(std::stoi(std::string(key)) - 1));
    }
    // The loop does not run in these tests: what was posted to it runs here.
    static void runPostedJobs() { nalo::platform::MessageLoop::instance().context().poll(); }

    nalo::platform::ManualClock manualClock{5000, 1'800'000'000};
};

TEST_F(SessionHandles, AJobPostedForASessionThatWentReachesNobody) {
    const std::string first = newClient();
    const SessionHandle handle = sessionOf(first).handle();
    std::vector<TalkSession*> reached;
    const auto note = [&](TalkSession& session) { reached.push_back(&session); };
    server().later(handle, note);
    runPostedJobs();
    ASSERT_EQ(reached, std::vector<TalkSession*>{&sessionOf(first)});

    server().later(handle, note);
    poll(first, "quit");  // the session goes before the job's turn, and its slot is free
    const std::string newcomer = newClient();
    ASSERT_EQ(sessionOf(newcomer).number(), handle.number);
    EXPECT_EQ(server().session(handle), nullptr);
    runPostedJobs();
    EXPECT_EQ(reached.size(), 1u);
}

TEST_F(SessionHandles, ACallReachesNobodyInTheSlotOfARungSessionThatWent) {
    const std::string alice = loggedIn("alice");
    const std::string bob = loggedIn("bob");
    EXPECT_EQ(poll(alice, "call bob,hello,").substr(0, 7), "+OK 1\r\n");
    EXPECT_NE(poll(bob, "").find("#ring 1,alice,"), std::string::npos);

    // A leaving session is always taken out of its calls; this record is dropped without
    // that step, to show that the call cannot reach whoever takes the slot next.
    const int bobsSlot = sessionOf(bob).number();
    server().discardSession(sessionOf(bob));
    const std::string carol = loggedIn("carol");
    ASSERT_EQ(sessionOf(carol).number(), bobsSlot);

    EXPECT_NE(poll(alice, "msg 1,anybody there?").find("+OK\r\n"), std::string::npos);
    EXPECT_EQ(poll(carol, ""), "");

    // The ringing time-out hangs up for the caller and tells the rung ones: nobody here.
    manualClock.advanceMs(31'000);
    server().tick();
    EXPECT_NE(poll(alice, "").find("#disc 1\r\n"), std::string::npos);
    EXPECT_EQ(poll(carol, ""), "");
    EXPECT_EQ(calls().find(1), nullptr);
    EXPECT_TRUE(sessionOf(carol).callIds().empty());
}

} // namespace
