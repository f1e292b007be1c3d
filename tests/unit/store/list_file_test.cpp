/*
 * Tests list files in the profile store. These are text files of lines whose key ends at the first
 * separator; comments and section lines are skipped, and keys are compared ignoring ASCII case.
 * Reading, counting, finding, appending, replacing and removing lines all go through the store,
 * which resolves paths ignoring case, must see edits made outside it, and keeps every byte it does
 * not change.
 */
#include "Store/profile_store.h"
#include "store_work_space.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <thread>

using namespace nalo::store;
using nalo::store::testing::StoreWorkSpace;

namespace {

class ListFile : public StoreWorkSpace {};

// Whatever kListHeader holds gives no entries, as the first reading test shows.
const std::string kHeader(kListHeader);
// Relative to the profile folder, as every path given to the store is.
const char* const kList = "User/alice/Member.ini";

} // namespace

// A key ends at the first ',', '=', ':' or tab. A line that starts with a separator has an empty
// key.
TEST(ListLineKey, EndsAtTheFirstSeparator) {
    EXPECT_EQ(lineKey("bob,pw,0"), "bob");
    EXPECT_EQ(lineKey("erin=1"), "erin");
    EXPECT_EQ(lineKey("frank:x"), "frank");
    EXPECT_EQ(lineKey("gina\tx,y"), "gina");
    EXPECT_EQ(lineKey("plain"), "plain");
    EXPECT_EQ(lineKey(",x"), "");
}

// ---- reading ----

TEST_F(ListFile, HeaderOnlyAndMissingListsHoldNoEntries) {
    // A missing list counts zero lines and lists none, just like one holding only the header, but
    // reading it whole gives no value at all.
    write(kList, kHeader);
    EXPECT_EQ(profiles().countLines(kList), 0u);
    EXPECT_TRUE(profiles().listLines(kList).empty());
    EXPECT_EQ(profiles().countLines("User/nobody/Member.ini"), 0u);
    EXPECT_TRUE(profiles().listLines("User/nobody/Member.ini").empty());
    EXPECT_FALSE(profiles().readWholeFile("User/nobody/Member.ini"));
}

// Lines starting with ';' or '[' are skipped. Any mix of CR and LF ends a line, and the empty
// lines between them are dropped.
TEST_F(ListFile, CommentsAndEmptyLinesAreSkippedAndAnyRunOfCrLfEndsALine) {
    write(kList, kHeader + "[Section]\r\n;bob\r\nalice\r\n\r\n\n\rbob\rcarol\n");
    EXPECT_EQ(profiles().listLines(kList), (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(profiles().countLines(kList), 3u);
}

// Reading whole adds the missing CRLF, while an empty file stays empty. Finding ignores case but
// returns the line as stored.
TEST_F(ListFile, AFileWithoutFinalLineBreakReadsAsIfItEndedInCrLf) {
    write(kList, "alice\r\nbob");
    EXPECT_EQ(profiles().readWholeFile(kList), "alice\r\nbob\r\n");
    EXPECT_EQ(profiles().listLines(kList), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(profiles().findKey(kList, "BOB"), "bob");
    write(kList, "");
    EXPECT_EQ(profiles().readWholeFile(kList), "");
}

// Covers a prefix that is not a key, comment and section lines, each separator, two lines with the
// same key, where the first wins, and the empty id. The ASCII X after the double-byte character is
// still folded.
TEST_F(ListFile, FindKeyComparesKeysIgnoringAsciiCaseOnly) {
    write("User/UserInfo.ini", kHeader +
                                   "bob,pw,0\r\n;carol\r\n[dave]\r\nerin=1\r\nfrank:x\r\ngina\tx\r\n"
                                   "Alice,first\r\nalice,second\r\n\x83\x41x\r\n");
    const struct {
        const char* id;
        const char* line;
    } cases[] = {
        {"bob", "bob,pw,0"},    {"BOB", "bob,pw,0"},       {"bo", ""},
        {"carol", ""},          {";carol", ""},            {"dave", ""},
        {"erin", "erin=1"},     {"frank", "frank:x"},      {"gina", "gina\tx"},
        {"ALICE", "Alice,first"},                          {"", ""},
        // A Shift_JIS second byte is never folded: 0x41 and 0x61 are different characters.
        {"\x83\x41X", "\x83\x41x"}, {"\x83\x61x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profiles().findKey("User/UserInfo.ini", c.id), c.line) << c.id;
        // containsKey holds exactly when findKey returns a line.
        EXPECT_EQ(profiles().containsKey("User/UserInfo.ini", c.id), *c.line != '\0') << c.id;
    }
    // A missing file gives an empty line, not a failure.
    EXPECT_EQ(profiles().findKey("User/Missing.ini", "bob"), "");
}

// Each part of the path is matched against the names that exist, so the append lands in the
// existing file and no "USER" folder is made.
TEST_F(ListFile, PathsResolveIgnoringCase) {
    write("User/alice/Member.ini", "bob\r\n");
    EXPECT_TRUE(profiles().containsKey("user/ALICE/member.ini", "bob"));
    EXPECT_TRUE(profiles().appendKey("USER/Alice/MEMBER.INI", "carol", "carol"));
    EXPECT_EQ(read("User/alice/Member.ini"), "bob\r\ncarol\r\n");
    EXPECT_FALSE(exists("USER"));
}

// ---- the cache ----

TEST_F(ListFile, AnEditByAnotherWriterIsSeenEvenWithTheSameStamp) {
    write(kList, "alice\r\n");
    ASSERT_TRUE(profiles().containsKey(kList, "alice"));
    struct stat before;
    ASSERT_EQ(::stat(full(kList).c_str(), &before), 0);

    // Same inode, same size, and the modification time put back to what it was.
    write(kList, "bobby\r\n");
    // The access and modification times from before are restored; with flags 0, utimensat follows
    // a symbolic link.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, full(kList).c_str(), times, 0), 0);

    EXPECT_FALSE(profiles().containsKey(kList, "alice"));
    EXPECT_EQ(profiles().findKey(kList, "BOBBY"), "bobby");
    EXPECT_EQ(profiles().countLines(kList), 1u);
}

// A file replaced by rename and a deleted file are both noticed without any call to the store in
// between.
TEST_F(ListFile, ReplacedAndDeletedFilesAreSeen) {
    write(kList, "alice\r\n");
    ASSERT_EQ(profiles().countLines(kList), 1u);
    write("User/alice/new.ini", "bob\r\ncarol\r\n");
    ASSERT_EQ(std::rename(full("User/alice/new.ini").c_str(), full(kList).c_str()), 0);
    EXPECT_EQ(profiles().listLines(kList), (std::vector<std::string>{"bob", "carol"}));
    std::filesystem::remove(full(kList));
    EXPECT_EQ(profiles().countLines(kList), 0u);
    EXPECT_FALSE(profiles().containsKey(kList, "bob"));
}

// ---- writing ----

TEST_F(ListFile, AppendingAnExistingKeyLeavesTheFileUnchanged) {
    // An existing key is matched ignoring case, even on a last line without a line end. The append
    // still succeeds and leaves the bytes untouched.
    const std::string content = kHeader + "Alice\r\n\r\n;x\r\nbob";
    write(kList, content);
    EXPECT_TRUE(profiles().appendKey(kList, "alice", "alice"));
    EXPECT_TRUE(profiles().appendKey(kList, "BOB", "BOB"));
    EXPECT_EQ(read(kList), content);
}

// A new list gets only the line with its CRLF, and no header.
TEST_F(ListFile, AppendingToAMissingListCreatesJustTheLine) {
    std::filesystem::create_directories(full("User/alice"));
    EXPECT_TRUE(profiles().appendKey(kList, "bob", "bob"));
    EXPECT_EQ(read(kList), "bob\r\n");
    EXPECT_EQ(profiles().listLines(kList), (std::vector<std::string>{"bob"}));
}

// The unterminated "alice" first gets its CRLF, and then the new line is added.
TEST_F(ListFile, AppendingKeepsTheContentAndEndsItsLastLine) {
    write(kList, kHeader + ";c\r\nalice");
    EXPECT_TRUE(profiles().appendKey(kList, "carol", "carol,x,0"));
    EXPECT_EQ(read(kList), kHeader + ";c\r\nalice\r\ncarol,x,0\r\n");
    EXPECT_EQ(profiles().findKey(kList, "CAROL"), "carol,x,0");
}

// A missing folder fails the write and is not created. A line with CR or LF fails both append and
// replace, and the file stays as it was.
TEST_F(ListFile, WritesFailWithoutTheirFolderOrWithALineBreakInTheLine) {
    EXPECT_FALSE(profiles().appendKey("User/nobody/Member.ini", "bob", "bob"));
    EXPECT_FALSE(exists("User/nobody"));
    write(kList, "alice\r\n");
    EXPECT_FALSE(profiles().appendKey(kList, "bob", "bob\r\nmallory"));
    EXPECT_FALSE(profiles().replaceKey(kList, "alice", "alice\nmallory"));
    EXPECT_EQ(read(kList), "alice\r\n");
}

// Each call removes one line, the first whose key matches, together with its whole run of line
// ends. The first call takes "alice\r\n\r\n" but leaves ";alice". The second takes the
// unterminated "ALICE", and a third finds nothing and returns false.
TEST_F(ListFile, RemovingKeepsEveryOtherByte) {
    write(kList, kHeader + "[s]\r\n;alice\r\nbob\r\nalice\r\n\r\ncarol\nALICE");
    EXPECT_TRUE(profiles().removeKey(kList, "ALICE"));
    EXPECT_EQ(read(kList), kHeader + "[s]\r\n;alice\r\nbob\r\ncarol\nALICE");
    EXPECT_TRUE(profiles().removeKey(kList, "alice"));
    EXPECT_EQ(read(kList), kHeader + "[s]\r\n;alice\r\nbob\r\ncarol\n");
    EXPECT_FALSE(profiles().removeKey(kList, "alice"));
    EXPECT_FALSE(profiles().removeKey(kList, "dave"));
    EXPECT_EQ(profiles().listLines(kList), (std::vector<std::string>{"bob", "carol"}));
}

// Removing from a missing list returns false and does not create the file.
TEST_F(ListFile, RemovingFromAMissingListCreatesNothing) {
    std::filesystem::create_directories(full("User/alice"));
    EXPECT_FALSE(profiles().removeKey(kList, "bob"));
    EXPECT_FALSE(exists(kList));
}

// Only the first line whose key matches ignoring case is replaced, so "ALICE,other" stays. A key
// that is not found is appended as a new line.
TEST_F(ListFile, ReplacingChangesOnlyTheFirstMatchingLineOrAppends) {
    write("User/UserInfo.ini", kHeader + "alice,old,0\r\nbob,pw,0\r\nALICE,other,0\r\n");
    EXPECT_TRUE(profiles().replaceKey("User/UserInfo.ini", "Alice", "alice,new,0"));
    EXPECT_EQ(read("User/UserInfo.ini"), kHeader + "alice,new,0\r\nbob,pw,0\r\nALICE,other,0\r\n");
    EXPECT_TRUE(profiles().replaceKey("User/UserInfo.ini", "carol", "carol,pw,0"));
    EXPECT_EQ(read("User/UserInfo.ini"), kHeader + "alice,new,0\r\nbob,pw,0\r\nALICE,other,0\r\ncarol,pw,0\r\n");
    EXPECT_EQ(profiles().findKey("User/UserInfo.ini", "alice"), "alice,new,0");
}

// A whole write is seen by the very next count or list. It fails when its folder is missing.
TEST_F(ListFile, WholeFilesAreWrittenAndSeenAtOnce) {
    std::filesystem::create_directories(full("User/alice"));
    EXPECT_TRUE(profiles().writeWholeFile(kList, kHeader));
    EXPECT_EQ(profiles().countLines(kList), 0u);
    EXPECT_TRUE(profiles().writeWholeFile(kList, kHeader + "bob\r\n"));
    EXPECT_EQ(profiles().listLines(kList), (std::vector<std::string>{"bob"}));
    EXPECT_FALSE(profiles().writeWholeFile("User/nobody/Member.ini", kHeader));
}

// Two threads append 20 distinct keys each, so every one of the 40 appends must survive.
TEST_F(ListFile, ConcurrentAppendsLoseNothing) {
    std::filesystem::create_directories(full("User/alice"));
    constexpr int kPerWriter = 20;
    const auto appendMany = [this](char prefix) {
        for (int i = 0; i < kPerWriter; ++i) {
            const std::string id = prefix + std::to_string(i);
            EXPECT_TRUE(profiles().appendKey(kList, id, id));
        }
    };
    std::thread first(appendMany, 'a');
    std::thread second(appendMany, 'b');
    first.join();
    second.join();
    EXPECT_EQ(profiles().countLines(kList), 2u * kPerWriter);
}

// Creating an existing folder under another case succeeds. Removing a folder that is not empty
// fails, deleting a file that is already gone still returns true, and paths ignore case
// throughout.
TEST_F(ListFile, FilesAndFoldersAreCreatedAndRemoved) {
    EXPECT_TRUE(profiles().createFolder("User"));
    EXPECT_TRUE(profiles().createFolder("User/Alice"));
    EXPECT_TRUE(profiles().createFolder("user/alice"));  // the existing folder, in another case
    EXPECT_TRUE(profiles().writeWholeFile("User/alice/184.ini", kHeader));
    EXPECT_FALSE(profiles().removeFolder("User/alice"));  // not empty
    EXPECT_TRUE(profiles().deleteFile("user/ALICE/184.ini"));
    EXPECT_TRUE(profiles().deleteFile("User/alice/184.ini"));
    EXPECT_TRUE(profiles().removeFolder("USER/alice"));
    EXPECT_FALSE(exists("User/Alice"));
}

// Every operation refuses the empty path, and the profile folder itself is still there afterwards.
TEST_F(ListFile, AnEmptyPathNeverReachesTheProfileFolder) {
    write("User/UserInfo.ini", "alice\r\n");
    EXPECT_FALSE(profiles().readWholeFile(""));
    EXPECT_FALSE(profiles().writeWholeFile("", "x"));
    EXPECT_FALSE(profiles().appendKey("", "a", "a"));
    EXPECT_FALSE(profiles().replaceKey("", "a", "a"));
    EXPECT_FALSE(profiles().removeKey("", "a"));
    EXPECT_FALSE(profiles().deleteFile(""));
    EXPECT_FALSE(profiles().createFolder(""));
    EXPECT_FALSE(profiles().removeFolder(""));
    EXPECT_EQ(profiles().findKey("", "alice"), "");
    EXPECT_TRUE(std::filesystem::is_directory(profile));
}

// The move is refused when the target exists, even if it is empty. A move to a free name carries
// the folder's content across and leaves no source behind.
TEST_F(ListFile, MovingAFolderNeverReplacesOneThatExists) {
    write("Group/abc/Property.ini", "[UserInfo]\r\n");
    std::filesystem::create_directories(full("Group/;abc"));  // empty: rename(2) alone would replace it
    EXPECT_FALSE(profiles().moveFolder("Group/abc", "Group/;abc"));
    EXPECT_TRUE(profiles().moveFolder("Group/abc", "Group/;;abc"));
    EXPECT_TRUE(exists("Group/;;abc/Property.ini"));
    EXPECT_FALSE(exists("Group/abc"));
}
