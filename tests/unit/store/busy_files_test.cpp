// The store's answer to a file held by another process, by the calling thread's mode:
// wait, park the command, fail it, or go on with what is known and queue the write.
#include "../platform/temp_folder.h"
#include "Store/busy_policy.h"
#include "Store/profile_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nalo::store {
namespace {

using platform::testing::readFileBytes;
using platform::testing::writeFileBytes;
using namespace std::chrono_literals;

class HeldFile {
public:
    explicit HeldFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0) << path;
    }
    ~HeldFile() { release(); }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class BusyFiles : public ::testing::Test {
protected:
    BusyFiles() {
        std::filesystem::create_directories(profile() + "User/bob");
        std::filesystem::create_directories(log());
        writeFileBytes(bobsFile(), "[UserInfo]\r\nUserHandleName=Bobby\r\n");
    }
    std::string profile() const { return root_.path() + "Profile/"; }
    std::string log() const { return root_.path() + "Log/"; }
    std::string bobsFile() const { return profile() + "User/bob/Property.ini"; }

    platform::testing::TempFolder root_;
    std::vector<std::string> failures_;
    ProfileStore store_{StoreFolders{profile(), log()},
                        [this](const std::string& path, const std::string& what) { failures_.push_back(path + ": " + what); }};
};

TEST_F(BusyFiles, ParkedAndFailingCommandsChangeNothing) {
    HeldFile held(bobsFile());
    {
        WhenBusyScope mode(WhenBusy::park);
        EXPECT_THROW(store_.setString("bob", kUser, "UserStateString", "away"), FileBusy);
    }
    {
        WhenBusyScope mode(WhenBusy::fail);
        EXPECT_THROW(store_.setString("bob", kUser, "UserStateString", "away"), Unavailable);
    }
    held.release();
    EXPECT_EQ(readFileBytes(bobsFile()), "[UserInfo]\r\nUserHandleName=Bobby\r\n");
}

// Reads answer the copy last read; the write waits on the worker until the file is free,
// and later access to the file comes after it.
TEST_F(BusyFiles, DeferredWritesAreDoneInOrderOnceTheFileIsFree) {
    WhenBusyScope mode(WhenBusy::defer);
    EXPECT_EQ(store_.getString("bob", kUser, "UserHandleName"), "Bobby");
    HeldFile held(bobsFile());
    EXPECT_TRUE(store_.setString("bob", kUser, "UserLogin", "1"));
    EXPECT_TRUE(store_.setString("bob", kUser, "UserLogin", "0"));
    EXPECT_EQ(store_.getString("bob", kUser, "UserHandleName"), "Bobby");
    {
        WhenBusyScope command(WhenBusy::park);  // a command must wait for the queued writes
        EXPECT_THROW(store_.getString("bob", kUser, "UserHandleName"), FileBusy);
    }
    std::this_thread::sleep_for(50ms);
    held.release();
    store_.drainWrites();
    EXPECT_EQ(readFileBytes(bobsFile()), "[UserInfo]\r\nUserHandleName=Bobby\r\nUserLogin=0\r\n");
    EXPECT_TRUE(failures_.empty());
}

TEST_F(BusyFiles, CountersNeverGoBackAndComeFromMemoryWhileHeld) {
    WhenBusyScope mode(WhenBusy::park);
    writeFileBytes(log() + "Annals.ini", "[LogInfo]\r\nID=41\r\n");
    EXPECT_EQ(store_.nextNumber("Annals.ini", "LogInfo", "ID"), 42);
    {
        HeldFile held(log() + "Annals.ini");
        EXPECT_EQ(store_.nextNumber("Annals.ini", "LogInfo", "ID"), 43);
        EXPECT_EQ(store_.nextNumber("Annals.ini", "LogInfo", "ID"), 44);
    }
    store_.drainWrites();
    EXPECT_EQ(readFileBytes(log() + "Annals.ini"), "[LogInfo]\r\nID=44\r\n");
    writeFileBytes(log() + "Annals.ini", "[LogInfo]\r\nID=0\r\n");  // a counter that went back
    EXPECT_EQ(store_.nextNumber("Annals.ini", "LogInfo", "ID"), 45);
}

// Failures other than a held lock are reported once a minute a path, not per access.
TEST_F(BusyFiles, OtherFailuresAreReportedOncePerPath) {
    WhenBusyScope mode(WhenBusy::defer);
    std::filesystem::remove_all(profile() + "User/bob");
    writeFileBytes(profile() + "User/bob", "a file where a folder should be");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(store_.appendRecord(profile() + "User/bob/x.log", "line\r\n"));
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("User/bob/x.log"), std::string::npos);
}

TEST_F(BusyFiles, IdsLongerThanTheLimitAreUnknown) {
    EXPECT_TRUE(isPathSafe(std::string(kMaxIdBytes, 'a')));
    EXPECT_FALSE(isPathSafe(std::string(kMaxIdBytes + 1, 'a')));
    EXPECT_EQ(propertyPath(std::string(300, 'a'), kUser), "");
}

} // namespace
} // namespace nalo::store
