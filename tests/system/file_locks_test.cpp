// Files held by another process (an administration program, a backup): only the sessions
// whose commands need such a file wait, for up to 3 s, and then get an error; everybody
// else is served at once; no number is issued twice and no record is lost. Failures
// other than a held lock end at once.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nalo::systest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Long enough to show that a command waits, short of the 3 s after which it fails.
constexpr auto kShortHold = 1s;
// A bound that only a waiting client exceeds: this checks that nobody else waits, it
// does not measure speed.
constexpr auto kServedAtOnce = 200ms;

// An exclusive lock on a work-space file, as another process's writer holds it.
class HeldFile {
public:
    explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        EXPECT_GE(fd_, 0) << path;
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << path;
    }
    ~HeldFile() { release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class FileLockTest : public ConversationTest {
protected:
    FileLockTest() { directory.setProperties("User/bob", {{"UserHandleName", "Bobby"}}); }

    // The round trip of a command that needs no held file, for a client that is not waiting.
    static Clock::duration roundTrip(LineClient& client) {
        const auto start = Clock::now();
        sync(client);
        return Clock::now() - start;
    }

    // Sends a command whose reply must wait for a held file: no reply comes while it is
    // held, and a bystander is served at once meanwhile.
    static void sendWhileHeld(LineClient& waiting, const std::string& line, LineClient& bystander) {
        waiting.sendLine(line);
        EXPECT_EQ(waiting.tryReadLine(300ms), std::nullopt) << line << " was answered while its file was held";
        EXPECT_LT(roundTrip(bystander), kServedAtOnce);
    }

    static void addContact(LineClient& client, const std::string& id) {
        client.sendLine("adduser " + id);
        ASSERT_EQ(client.readLine(), kOk);
        EXPECT_TRUE(client.readLine().starts_with("#adu 0," + id + ","));
    }

    // Whether bob's stored messages hold one whose text is `text`.
    bool bobHasMessage(const std::string& text) const {
        return directory.property("User/bob", "RecMsgs").find("\"" + text + "\"") != std::string::npos;
    }
};

TEST_F(FileLockTest, RecordedMessageWaitsForTheReceiversFileAndOthersAreServed) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient carol = loggedIn("carol");
    alice.sendLine("setrec bob,0,first");
    ASSERT_EQ(alice.readLine(), kOk);

    HeldFile held(workSpace.path("Profile/User/bob/Property.ini"));
    sendWhileHeld(alice, "setrec bob,0,second", carol);
    std::this_thread::sleep_for(kShortHold);
    held.release();
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_TRUE(bobHasMessage("first"));
    EXPECT_TRUE(bobHasMessage("second"));
}

TEST_F(FileLockTest, ACommandWhoseFileStaysHeldFailsAndLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient carol = loggedIn("carol");
    alice.sendLine("setrec bob,0,first");
    ASSERT_EQ(alice.readLine(), kOk);
    addContact(alice, "dave");
    const std::string contacts = directory.list("User/alice/Member.ini");

    {
        HeldFile properties(workSpace.path("Profile/User/bob/Property.ini"));
        HeldFile members(workSpace.path("Profile/User/alice/Member.ini"));
        sendWhileHeld(alice, "setrec bob,0,second", carol);
        EXPECT_EQ(alice.readLine(), kFailed);  // after 3 s
        EXPECT_LT(roundTrip(carol), kServedAtOnce);
        alice.sendLine("adduser erin");
        EXPECT_EQ(alice.readLine(), kFailed);
    }
    EXPECT_EQ(directory.list("User/alice/Member.ini"), contacts);
    alice.sendLine("setrec bob,0,third");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_TRUE(bobHasMessage("first"));
    EXPECT_FALSE(bobHasMessage("second"));
    EXPECT_TRUE(bobHasMessage("third"));
}

TEST_F(FileLockTest, ContactChangeWaitsForTheListAndThenSucceeds) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient carol = loggedIn("carol");
    addContact(alice, "dave");

    HeldFile held(workSpace.path("Profile/User/alice/Member.ini"));
    sendWhileHeld(alice, "adduser erin", carol);
    std::this_thread::sleep_for(kShortHold);
    held.release();
    EXPECT_EQ(alice.readLine(), kOk);
    const std::string contacts = directory.list("User/alice/Member.ini");
    EXPECT_NE(contacts.find("dave\r\n"), std::string::npos);
    EXPECT_NE(contacts.find("erin\r\n"), std::string::npos);
}

// A login writes the user's state; behind a held file the write waits on its own and
// the login goes on.
TEST_F(FileLockTest, LoginGoesOnWhileTheUsersPropertyFileIsHeld) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient carol = loggedIn("carol");
    std::optional<LineClient> bob;
    {
        HeldFile held(workSpace.path("Profile/User/bob/Property.ini"));
        const auto start = Clock::now();
        bob = loggedIn("bob");
        EXPECT_LT(Clock::now() - start, kServedAtOnce);
        EXPECT_LT(roundTrip(carol), kServedAtOnce);
        std::this_thread::sleep_for(kShortHold);
    }
    const auto deadline = Clock::now() + 5s;
    while (directory.property("User/bob", "UserLogin") != "1" && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(directory.property("User/bob", "UserLogin"), "1");
}

// Another process registers a user and still holds the list when bob logs in: the
// kernel's copy is out of date, so bob waits for the list.
TEST_F(FileLockTest, ALoginWaitsForAUserListThatChangedAndIsHeld) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient carol = loggedIn("carol");
    directory.addUser("frank", "frank");
    HeldFile held(workSpace.path("Profile/User/UserInfo.ini"));
    LineClient bob = connectGreeted();
    sendWhileHeld(bob, "user bob", carol);
    std::this_thread::sleep_for(kShortHold);
    held.release();
    EXPECT_EQ(bob.readLine(), "+OK Password required for bob.\r\n");
}

class LogNumberLockTest : public FileLockTest {
protected:
    // alice calls bob, bob answers and alice hangs up: the call's record is written.
    void callAndHangUp(LineClient& alice, LineClient& bob, int callId) {
        const std::string id = std::to_string(callId);
        alice.sendLine("call bob,,");
        EXPECT_EQ(alice.readLine(), "+OK " + id + "\r\n");
        bob.readLine();  // #ring
        bob.sendLine("ata " + id);
        alice.sendLine("ath " + id);
        const auto deadline = Clock::now() + 5s;
        while (bob.readLine() != "#disc " + id + "\r\n" && Clock::now() < deadline) {
        }
        while (alice.readLine() != "#disc " + id + "\r\n" && Clock::now() < deadline) {
        }
    }
};

// The counter of chat-log numbers held by another process: the next numbers come from
// the kernel's memory, never one issued before, and the file is raised once free.
TEST_F(LogNumberLockTest, NumbersNeverRepeatWhileTheCounterIsHeld) {
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    callAndHangUp(alice, bob, 1);
    {
        HeldFile held(workSpace.path("Log/Annals.ini"));
        for (const int callId : {2, 3}) {
            const auto start = Clock::now();
            callAndHangUp(alice, bob, callId);
            EXPECT_LT(Clock::now() - start, 1s) << "call " << callId << " waited for the counter";
        }
    }
    const auto deadline = Clock::now() + 5s;
    while (lastLogNumber(workSpace) != 3 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(lastLogNumber(workSpace), 3);
    const auto records = monthIndexRecords(workSpace, before);
    EXPECT_EQ(records.size(), 3u);
    for (const int logNumber : {1, 2, 3}) EXPECT_NE(monthIndexRecord(workSpace, before, logNumber), "") << logNumber;
}

// Before the kernel has issued a number it cannot know the next one: the caller waits.
TEST_F(LogNumberLockTest, TheFirstCallWaitsForAHeldCounter) {
    workSpace.writeFile("Log/Annals.ini", "[LogInfo]\r\nID=41\r\n");
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    HeldFile held(workSpace.path("Log/Annals.ini"));
    sendWhileHeld(alice, "call bob,,", bob);
    std::this_thread::sleep_for(kShortHold);
    held.release();
    EXPECT_EQ(alice.readLine(), "+OK 1\r\n");
    EXPECT_EQ(lastLogNumber(workSpace), 42);
}

// Failures that waiting cannot mend end at once: an id too long to name a file, a log
// folder that is a file.
TEST_F(FileLockTest, FailuresOtherThanAHeldLockDoNotWait) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const std::string longId(300, 'x');
    for (const std::string& line : {"getname " + longId, "pf 0," + longId, "setrec " + longId + ",0,hi"}) {
        const auto start = Clock::now();
        alice.sendLine(line);
        alice.readLine();
        while (alice.tryReadLine(50ms)) {
        }
        EXPECT_LT(Clock::now() - start, 1s) << line.substr(0, 12);
    }
    stopServer();
    std::filesystem::rename(workSpace.path("Log"), workSpace.path("Log.saved"));
    workSpace.writeFile("Log", "a file where the log folder should be");
    ASSERT_NO_FATAL_FAILURE(startServer());
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        LineClient client = connectGreeted();
        logIn(client, "alice", "alice");
        EXPECT_LT(Clock::now() - start, 1s);
    }
}

} // namespace
} // namespace nalo::systest
