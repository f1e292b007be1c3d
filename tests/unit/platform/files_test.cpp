/*
 * Tests the file layer. It covers name handling with double-byte characters, whole-file rewrites
 * by replacement, read-modify-write updates, appended lines, fixed records, folders, and the rule
 * for locked files. A lock held on another descriptor is retried for up to kRetryLimitMs, unless
 * the thread is set to LockWaiting::never. Other failures end the attempt at once. Results carry
 * an Outcome such as busy, missing or failed. The Files fixture gives each test a fresh TempFolder
 * and a file.txt path in it.
 */
#include "Platform/files.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nalo::platform::files {
namespace {

using namespace std::chrono_literals;
using platform::testing::readFileBytes;
using platform::testing::writeFileBytes;
using platform::testing::TempFolder;
using platform::testing::writeFileBytes;
using Clock = std::chrono::steady_clock;

// True for any existing entry, file or folder.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Keeps the permission and setuid, setgid and sticky bits without the file type; a failed stat
// leaves the zeroed status and gives 0.
mode_t permissions(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Used to show that a rewrite leaves no temporary file next to the target.
std::size_t entryCount(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// Holds an exclusive lock through its own open file description, as another process would.
class LockHolder {
public:
    // The file is created if absent. Because flock locks belong to the open file description, this
    // descriptor conflicts with the code under test even inside the same process.
    explicit LockHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0644)) {
        ::flock(fd_, LOCK_EX);
    }
    ~LockHolder() { release(); }
    // Closing drops the lock, and setting fd_ to -1 makes a second release, or the destructor
    // after release, do nothing.
    void release() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_;
};

class Files : public ::testing::Test {
protected:
    TempFolder folder;
    // folder.path() ends with a separator, so the name is appended directly.
    const std::string path = folder.path() + "file.txt";
};

// ---- names ----

TEST(FileNames, NormalizeSeparators) {
    EXPECT_EQ(normalizeSeparators("D:\\Talk\\Log/x"), "D:/Talk/Log/x");
    EXPECT_EQ(normalizeSeparators(""), "");
    // 0x95 0x5C is one kanji whose second byte is a backslash.
    EXPECT_EQ(normalizeSeparators("User\\\x95\x5C\\a.ini"), "User/\x95\x5C/a.ini");
}

TEST(FileNames, SameNameIgnoringCase) {
    EXPECT_TRUE(sameNameIgnoringCase("Alice.INI", "aLICE.ini"));
    EXPECT_TRUE(sameNameIgnoringCase("", ""));
    // The trail byte 0x41 of a double-byte character is compared exactly, while the single-byte
    // letter after it still folds case.
    EXPECT_TRUE(sameNameIgnoringCase("\x83\x41x", "\x83\x41X"));
    EXPECT_FALSE(sameNameIgnoringCase("alice", "alicf"));
    EXPECT_FALSE(sameNameIgnoringCase("alice", "alices"));
    // [ and { differ by 0x20 like a letter case pair, but they are not letters and do not match.
    EXPECT_FALSE(sameNameIgnoringCase("[", "{"));
    // Different katakana, although their second bytes are 'A' and 'a'.
    EXPECT_FALSE(sameNameIgnoringCase("\x83\x41", "\x83\x61"));
}

TEST_F(Files, ResolveCaselessTakesTheSpellingOfExistingEntries) {
    ASSERT_TRUE(ensureFolder(folder.path() + "UserData"));
    writeFileBytes(folder.path() + "UserData/Alice.ini", "x");
    const std::string& root = folder.path();
    // Each existing component takes the spelling found on disk, and the backslash becomes a slash.
    // A missing last component such as bob.ini keeps its own spelling.
    EXPECT_EQ(resolveCaseless(root, "userdata\\ALICE.INI"), root + "UserData/Alice.ini");
    EXPECT_EQ(resolveCaseless(root, "USERDATA/bob.ini"), root + "UserData/bob.ini");
    // Below a missing component everything stays as written.
    EXPECT_EQ(resolveCaseless(root, "Other/userdata/alice.ini"), root + "Other/userdata/alice.ini");
    EXPECT_EQ(resolveCaseless(root, "Missing/Alice.ini"), root + "Missing/Alice.ini");
    // A trailing separator is kept after the resolved folder.
    EXPECT_EQ(resolveCaseless(root, "userdata/"), root + "UserData/");
    // The folder itself is used as given, with a separator added when it has none.
    const std::string bare = root.substr(0, root.size() - 1);
    EXPECT_EQ(resolveCaseless(bare, "USERDATA"), root + "UserData");
}

TEST_F(Files, ResolveCaselessPrefersAnExactMatch) {
    // The two names can coexist only on a case-sensitive file system, which this test relies on.
    writeFileBytes(folder.path() + "Mix", "1");
    writeFileBytes(folder.path() + "mIX", "2");
    EXPECT_EQ(resolveCaseless(folder.path(), "mIX"), folder.path() + "mIX");
    EXPECT_EQ(resolveCaseless(folder.path(), "Mix"), folder.path() + "Mix");
    // Without an exact match the choice does not depend on the folder's order.
    EXPECT_EQ(resolveCaseless(folder.path(), "MIX"), folder.path() + "Mix");
}

// ---- whole files ----

TEST_F(Files, RewriteWholeReplacesAndLeavesNoTemporaryFile) {
    // A newly created file gets mode 0644.
    ASSERT_TRUE(rewriteWhole(path, "first"));
    EXPECT_EQ(permissions(path), 0644u);
    // Content is binary: the embedded NUL and the CR LF are written as given.
    ASSERT_TRUE(rewriteWhole(path, std::string("a\0b\r\n", 5)));
    EXPECT_EQ(readWhole(path), std::string("a\0b\r\n", 5));
    // Only file.txt remains, so the temporary file used for the replacement is gone.
    EXPECT_EQ(entryCount(folder.path()), 1u);
}

TEST_F(Files, RewriteWholeKeepsThePermissions) {
    writeFileBytes(path, "old");
    ::chmod(path.c_str(), 0600);
    // The replacement takes over the mode of the file it replaces.
    ASSERT_TRUE(rewriteWhole(path, "new"));
    EXPECT_EQ(permissions(path), 0600u);
}

TEST_F(Files, RewriteWholeIsAtomicForAnOpenReader) {
    writeFileBytes(path, "old");
    // A reader opened before the rewrite still reads the old bytes, which shows the file was
    // replaced rather than written into.
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(rewriteWhole(path, "new content"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old");
    EXPECT_EQ(readWhole(path), "new content");
}

// A missing file gives nullopt, not an empty string.
TEST_F(Files, ReadWholeOfAMissingFile) { EXPECT_EQ(readWhole(path), std::nullopt); }

TEST_F(Files, UpdateGetsTheContentAndReplacesIt) {
    writeFileBytes(path, "1");
    ASSERT_TRUE(update(path, [](const std::string& current) { return current + "2"; }));
    EXPECT_EQ(readFileBytes(path), "12");
}

TEST_F(Files, UpdateOfAMissingFileStartsEmpty) {
    // A missing file reaches the callback as an empty string and is then created.
    ASSERT_TRUE(update(path, [](const std::string& current) { return "[" + current + "]"; }));
    EXPECT_EQ(readFileBytes(path), "[]");
}

TEST_F(Files, UpdateWithoutChangeLeavesTheFileAsItWas) {
    // A callback returning nullopt writes nothing: a missing file is not created and an existing
    // one is left untouched.
    ASSERT_TRUE(update(path, [](const std::string&) { return std::nullopt; }));
    EXPECT_FALSE(exists(path));
    writeFileBytes(path, "kept");
    ASSERT_TRUE(update(path, [](const std::string&) { return std::nullopt; }));
    EXPECT_EQ(readFileBytes(path), "kept");
}

ino_t inodeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

// A change of the same length within one 512-byte sector is written into the file
// itself; any other change replaces the file.
TEST_F(Files, UpdateWritesASmallChangeInPlaceAndReplacesForTheRest) {
    // 1200 bytes span the sectors 0-511, 512-1023 and 1024-1199.
    const std::string page(1200, '.');
    // inPlace says whether the file must keep its inode after the update.
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        bool inPlace;
    } cases[] = {
        {"one byte", "UserLogin=0\r\n", "UserLogin=1\r\n", true},
        {"no change", "same", "same", true},
        {"within one sector", page, std::string(600, '.') + "ab" + std::string(598, '.'), true},
        {"across sectors", page, std::string(510, '.') + "abcd" + std::string(686, '.'), false},
        {"two sectors apart", page, "a" + std::string(1198, '.') + "b", false},
        {"longer", "UserLogin=0", "UserLogin=10", false},
        {"shorter", "UserLogin=10", "UserLogin=0", false},
    };
    // In the sector cases, "within one sector" changes bytes 600 and 601, both in sector 512-1023.
    // "across sectors" changes bytes 510-513, which straddle 511 and 512. "two sectors apart"
    // changes bytes 0 and 1199.
    for (const Case& c : cases) {
        writeFileBytes(path, c.before);
        // An unchanged inode shows an in-place write, while a replacement brings a new inode.
        const ino_t before = inodeOf(path);
        ASSERT_TRUE(update(path, [&](const std::string&) { return c.after; })) << c.what;
        EXPECT_EQ(readFileBytes(path), c.after) << c.what;
        EXPECT_EQ(inodeOf(path) == before, c.inPlace) << c.what;
        ::unlink(path.c_str());
    }
}

TEST_F(Files, ConcurrentUpdatesLoseNothing) {
    constexpr int kIncrements = 25;
    writeFileBytes(path, "0");
    // Each update reads, increments and writes the number. The final 50 is reached only if no
    // thread's update starts from content that another thread is about to overwrite.
    auto increment = [this] {
        for (int i = 0; i < kIncrements; ++i)
            EXPECT_TRUE(update(path, [](const std::string& n) { return std::to_string(std::stoi(n) + 1); }));
    };
    std::thread first(increment);
    std::thread second(increment);
    first.join();
    second.join();
    EXPECT_EQ(readFileBytes(path), std::to_string(2 * kIncrements));
}

TEST_F(Files, AppendLinesCreatesAndAppends) {
    // appendLines creates the file and adds the text as given.
    ASSERT_TRUE(appendLines(path, "a\r\n"));
    ASSERT_TRUE(appendLines(path, "b\r\n"));
    EXPECT_EQ(readFileBytes(path), "a\r\nb\r\n");
}

TEST_F(Files, AppendLinesEndsATornLastLineFirst) {
    // The file does not end with CR LF, so appendLines first ends that line with CR LF and then
    // adds b.
    writeFileBytes(path, "a\r\nhalf a rec");
    ASSERT_TRUE(appendLines(path, "b\r\n"));
    EXPECT_EQ(readFileBytes(path), "a\r\nhalf a rec\r\nb\r\n");
}

TEST_F(Files, WriteRecordAtTheEndAndInPlace) {
    // Offset -1 appends and reports where the record landed: 0 for the first record and 4 after
    // four bytes. Offset 0 overwrites the first record in place.
    EXPECT_EQ(writeRecord(path, -1, "aaaa").offset, 0);
    EXPECT_EQ(writeRecord(path, -1, "bbbb").offset, 4);
    EXPECT_EQ(writeRecord(path, 0, "AAAA").offset, 0);
    EXPECT_EQ(readFileBytes(path), "AAAAbbbb");
}

// ---- locks and the retry rule ----

struct Attempt {
    // what names the operation in traces; run reports whether it succeeded.
    const char* what;
    std::function<bool(const std::string&)> run;
};

// readWhole, appendLines and update, each reduced to success or failure so the lock tests can run
// all three the same way.
const Attempt kAttempts[] = {
    {"readWhole", [](const std::string& p) { return readWhole(p).has_value(); }},
    {"append", [](const std::string& p) { return appendLines(p, "x").ok(); }},
    {"update", [](const std::string& p) { return update(p, [](const std::string& c) { return c + "x"; }).ok(); }},
};

// Only a lock held elsewhere is worth waiting for: a missing folder, a name too long,
// a file where a folder should be end the attempt at once.
TEST_F(Files, FailuresOtherThanALockEndTheAttemptAtOnce) {
    writeFileBytes(path, "content");
    // The three targets are a missing folder, a 300-character name component, and a path that goes
    // through a regular file.
    const std::string cases[] = {folder.path() + "missing/file.txt", folder.path() + std::string(300, 'n'),
                                 path + "/file.txt"};
    for (const Attempt& attempt : kAttempts) {
        for (const std::string& target : cases) {
            SCOPED_TRACE(std::string(attempt.what) + " " + target.substr(0, 80));
            const auto start = Clock::now();
            EXPECT_FALSE(attempt.run(target));
            // Under 100 ms, far below the retry limit, so no retry took place.
            EXPECT_LT(Clock::now() - start, 100ms);
        }
    }
    // A name that is too long gives failed, while a missing folder gives missing.
    EXPECT_EQ(appendLines(folder.path() + std::string(300, 'n'), "x").outcome, Outcome::failed);
    EXPECT_EQ(appendLines(folder.path() + "missing/file.txt", "x").outcome, Outcome::missing);
}

// A thread that must never wait (the kernel's loop) learns at once that the lock is
// held, and changes nothing.
TEST_F(Files, AThreadThatNeverWaitsIsAnsweredBusyAtOnce) {
    writeFileBytes(path, "content");
    // The file stays exclusively locked from another descriptor until release.
    LockHolder holder(path);
    // The calling thread is switched to never waiting. It is set back to retry before the lock is
    // released, so later code in this thread retries again.
    setLockWaiting(LockWaiting::never);
    const auto start = Clock::now();
    EXPECT_EQ(appendLines(path, "x").outcome, Outcome::busy);
    // readStamped and writeRecord report their outcome inside status.
    EXPECT_EQ(readStamped(path).status.outcome, Outcome::busy);
    EXPECT_EQ(update(path, [](const std::string& c) { return c + "x"; }).outcome, Outcome::busy);
    EXPECT_EQ(writeRecord(path, 0, "x").status.outcome, Outcome::busy);
    EXPECT_LT(Clock::now() - start, 100ms);
    setLockWaiting(LockWaiting::retry);
    holder.release();
    // None of the busy attempts changed the content.
    EXPECT_EQ(readFileBytes(path), "content");
}

TEST_F(Files, ALockedFileIsRetriedUntilReleased) {
    for (const Attempt& attempt : kAttempts) {
        SCOPED_TRACE(attempt.what);
        writeFileBytes(path, "content");
        LockHolder holder(path);
        // The lock is released after 500 ms, and the attempt started meanwhile must still succeed.
        std::thread releaser([&] {
            std::this_thread::sleep_for(500ms);
            holder.release();
        });
        const auto start = Clock::now();
        EXPECT_TRUE(attempt.run(path));
        EXPECT_GE(Clock::now() - start, 400ms);  // it did wait for the holder
        releaser.join();
    }
}

TEST_F(Files, ALockedFileIsGivenUpAfterTheRetryLimit) {
    writeFileBytes(path, "content");
    LockHolder holder(path);
    const auto start = Clock::now();
    // The lock is held throughout, so appendLines gives up with busy.
    EXPECT_EQ(appendLines(path, "x").outcome, Outcome::busy);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kRetryLimitMs));
    // It gives up no earlier than kRetryLimitMs and within 2 s after that.
    EXPECT_LT(waited, std::chrono::milliseconds(kRetryLimitMs + 2000));
    holder.release();
    EXPECT_EQ(readFileBytes(path), "content");
}

TEST_F(Files, ReadersShareTheLock) {
    writeFileBytes(path, "content");
    // A shared lock held on another descriptor.
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    const auto start = Clock::now();
    EXPECT_EQ(readWhole(path), "content");
    // Taking less than one retry step shows that readWhole's lock is shared and did not wait.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kLongestRetryStepMs));
    ::close(reader);
}

// ---- folders and volumes ----

TEST_F(Files, EnsureFolder) {
    const std::string created = folder.path() + "new";
    EXPECT_TRUE(ensureFolder(created));
    EXPECT_TRUE(isFolder(created));
    // Ensuring an existing folder again succeeds. A missing parent is not created, and a file of
    // that name fails.
    EXPECT_TRUE(ensureFolder(created));
    EXPECT_FALSE(ensureFolder(folder.path() + "no/parent"));
    writeFileBytes(path, "");
    EXPECT_FALSE(ensureFolder(path));
}

// month is 1-based here, while tm_mon is 0-based. tm_isdst -1 lets mktime decide daylight saving.
std::time_t localMoment(int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 9;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

TEST_F(Files, MonthlyFolderIsCreatedYearFirst) {
    const std::string log = folder.path() + "Log/";
    ASSERT_TRUE(ensureFolder(log));
    // The year and the two-digit month are separate folders, both created, and the returned path
    // ends with a separator.
    EXPECT_EQ(monthlyFolder(log, localMoment(2002, 1, 5)), log + "2002/01/");
    EXPECT_TRUE(isFolder(log + "2002/01"));
    EXPECT_EQ(monthlyFolder(log, localMoment(2002, 12, 31)), log + "2002/12/");
    EXPECT_TRUE(isFolder(log + "2002/12"));
}

TEST_F(Files, MonthlyFolderUnderAMissingLogFolderIsNamedButNotCreated) {
    const std::string log = folder.path() + "Missing/";
    // The path is still named, but nothing is created, not even the log folder.
    EXPECT_EQ(monthlyFolder(log, localMoment(2002, 1, 5)), log + "2002/01/");
    EXPECT_FALSE(exists(log));
}

TEST_F(Files, FreeBytes) {
    EXPECT_TRUE(freeBytes(folder.path()).has_value());
    // A missing path gives nullopt rather than zero.
    EXPECT_EQ(freeBytes(folder.path() + "missing"), std::nullopt);
}

TEST_F(Files, StampChangesWithTheFile) {
    EXPECT_FALSE(stamp(path).exists);
    writeFileBytes(path, "one");
    const FileStamp first = stamp(path);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 3);
    // An unchanged file gives an equal stamp, while a rewrite of the same 3-byte size still
    // changes it.
    EXPECT_EQ(stamp(path), first);
    ASSERT_TRUE(rewriteWhole(path, "two"));
    EXPECT_NE(stamp(path), first);
}

} // namespace
} // namespace nalo::platform::files
