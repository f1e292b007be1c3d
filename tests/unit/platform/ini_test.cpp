/*
 * Tests the INI layer: readString, readInt and writeString on a file path, parseLeadingInt, and
 * Snapshot from load. Reads fold the case of ASCII names only, trim blanks, strip one matching
 * pair of outer quotes, and take the first matching section and key. Writes change only the
 * targeted line and keep every other byte. Reads go through a cache that must notice any change to
 * the file, even one that keeps size, inode and modification time.
 */
#include "Platform/ini.h"

#include "Platform/files.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nalo::platform::ini {
namespace {

using platform::testing::readFileBytes;
using platform::testing::TempFolder;
using platform::testing::writeFileBytes;

class IniFile : public ::testing::Test {
protected:
    TempFolder folder;
    const std::string path = folder.path() + "settings.ini";
};

// ---- reading ----

struct ReadCase {
    // Each read case gives a description, the file content, the section and key looked up, and the
    // expected result, with DEFAULT as the fallback.
    const char* what;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
};

// Quotes are stripped after trimming, and only as a matching outer pair of ' or "; a lone or
// mismatched quote stays. A later section spelled in another case is ignored, so K under the
// second [s] is not found.
const ReadCase kReadCases[] = {
    {"section and key ignore case", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
    {"blanks around names and values are trimmed", "  [ Sec ]  \r\n \tKey  =  v a \t\r\n", "Sec", "Key", "v a"},
    {"quotes are removed", "[S]\r\nK=  \"  x  \"  \r\n", "S", "K", "  x  "},
    {"a lone quote stays", "[S]\r\nK=\"x\r\n", "S", "K", "\"x"},
    {"an empty pair of quotes is empty", "[S]\r\nK=\"\"\r\n", "S", "K", ""},
    {"single quotes are removed", "[S]\r\nK=  '  x  '  \r\n", "S", "K", "  x  "},
    {"an empty pair of single quotes is empty", "[S]\r\nK=''\r\n", "S", "K", ""},
    {"a lone single quote stays", "[S]\r\nK='x\r\n", "S", "K", "'x"},
    {"a single quote alone stays", "[S]\r\nK='\r\n", "S", "K", "'"},
    {"quotes that do not match stay", "[S]\r\nK='x\"\r\n", "S", "K", "'x\""},
    {"only the outer pair is removed", "[S]\r\nK='\"x\"'\r\n", "S", "K", "\"x\""},
    {"quotes inside a value stay", "[S]\r\nK=it's 'x'\r\n", "S", "K", "it's 'x'"},
    // 0x83 0x8C is a katakana: the closing quote is a byte of its own, not a trail byte.
    {"single quotes around a double-byte value", "[S]\r\nK='\x83\x8C'\r\n", "S", "K", "\x83\x8C"},
    {"an empty value is empty, not the default", "[S]\r\nK=\r\n", "S", "K", ""},
    {"the value keeps further equals signs", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
    {"a semicolon inside a value stays", "[S]\r\nK=a ;b\r\n", "S", "K", "a ;b"},
    {"the first key wins", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "1"},
    {"the first section wins", "[S]\r\nA=1\r\n[s]\r\nK=2\r\n", "S", "K", "DEFAULT"},
    {"lines with LF alone", "[S]\nA=1\nK=2\n", "S", "K", "2"},
    {"last line without line end", "[S]\r\nK=2", "S", "K", "2"},
    {"comment lines are skipped", "[S]\r\n;K=x\r\n  ; K=y\r\nK=z\r\n", "S", "K", "z"},
    {"lines without an equals sign are skipped", "[S]\r\nK\r\nK=z\r\n", "S", "K", "z"},
    {"keys before any section belong to none", "K=x\r\n[S]\r\n", "S", "K", "DEFAULT"},
    {"a key of another section is not found", "[A]\r\nK=1\r\n[B]\r\nX=2\r\n", "B", "K", "DEFAULT"},
    {"missing section", "[A]\r\nK=1\r\n", "B", "K", "DEFAULT"},
    {"missing key", "[A]\r\nK=1\r\n", "A", "X", "DEFAULT"},
    {"a header without closing bracket is no section", "[S\r\nK=1\r\n", "S", "K", "DEFAULT"},
    // 0x83 0x5D is a katakana whose second byte is ']'.
    {"a double-byte section name ending in 0x5D", "[\x83\x5D]\r\nK=v\r\n", "\x83\x5D", "K", "v"},
    // 0x83 0x41 and 0x83 0x61 are different katakana, not the same letter in two cases.
    {"double-byte names do not fold case", "[S]\r\n\x83\x41=v\r\n", "S", "\x83\x61", "DEFAULT"},
};

// Joins the file fixture with the parameter, so each case writes its own file.
class IniRead : public IniFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniRead, FindsTheValue) {
    const ReadCase& c = GetParam();
    SCOPED_TRACE(c.what);
    writeFileBytes(path, c.content);
    EXPECT_EQ(readString(path, c.section, c.key, "DEFAULT"), c.expected);
}

// Cases are named case0, case1 and so on by their index.
INSTANTIATE_TEST_SUITE_P(Cases, IniRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(IniFile, MissingFileGivesTheDefaults) {
    EXPECT_EQ(readString(path, "S", "K", "fallback"), "fallback");
    EXPECT_EQ(readInt(path, "S", "K", 25), 25);
}

TEST_F(IniFile, ReadStringCutsAtTheBufferSize) {
    writeFileBytes(path, "[S]\r\nK=abcdef\r\nJ=a\x82\xA0\x82\xA2\r\n");
    // The size counts a terminating byte: size 4 gives 3 characters, sizes 1 and 0 give nothing,
    // and a default is cut the same way.
    EXPECT_EQ(readString(path, "S", "K", "", 4), "abc");
    EXPECT_EQ(readString(path, "S", "K", "", 7), "abcdef");
    EXPECT_EQ(readString(path, "S", "K", "", 1), "");
    EXPECT_EQ(readString(path, "S", "K", "", 0), "");
    EXPECT_EQ(readString(path, "S", "missing", "fallback", 5), "fall");
    // A double-byte character is never cut in half.
    EXPECT_EQ(readString(path, "S", "J", "", 3), "a");
    // Size 3 leaves room for 2 bytes, but the second one is a lead byte, so only "a" remains. Size
    // 4 fits "a" plus one whole character.
    EXPECT_EQ(readString(path, "S", "J", "", 4), "a\x82\xA0");
}

TEST_F(IniFile, ReadStringDefaultsToTenKilobyteBuffer) {
    writeFileBytes(path, "[S]\r\nK=" + std::string(20000, 'x') + "\r\n");
    // A 20000-byte value is cut to kDefaultBufferSize - 1 bytes.
    EXPECT_EQ(readString(path, "S", "K", "").size(), kDefaultBufferSize - 1);
}

// ---- integers ----

struct IntCase {
    const char* text;
    int expected;
};

class LeadingInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(LeadingInt, Parses) { EXPECT_EQ(parseLeadingInt(GetParam().text), GetParam().expected); }

// Leading blanks are skipped and one sign directly before the digits is allowed. Parsing stops at
// the first non-digit, so 0x10 gives 0. Values outside int clamp to INT_MAX or INT_MIN.
INSTANTIATE_TEST_SUITE_P(Cases, LeadingInt,
                         ::testing::Values(IntCase{"+12abc", 12}, IntCase{"-7", -7}, IntCase{"abc", 0},
                                           IntCase{" 42", 42}, IntCase{"\t42 7", 42}, IntCase{"", 0},
                                           IntCase{"-", 0}, IntCase{"+-3", 0}, IntCase{"- 3", 0},
                                           IntCase{"0x10", 0}, IntCase{"007", 7},
                                           IntCase{"2147483647", INT_MAX}, IntCase{"2147483648", INT_MAX},
                                           IntCase{"-2147483648", INT_MIN}, IntCase{"-2147483649", INT_MIN},
                                           IntCase{"99999999999999999999999", INT_MAX}));

// Quotes are removed before the number is parsed, so "-3" reads as -3.
TEST_F(IniFile, ReadIntUsesTheLeadingDigitsOfTheValue) {
    writeFileBytes(path, "[S]\r\nA=+12abc\r\nB=abc\r\nC=\"-3\"\r\nD='-4'\r\nEmpty=\r\nQuotedEmpty=\"\"\r\nSingleQuotedEmpty=''\r\n");
    EXPECT_EQ(readInt(path, "S", "A", 99), 12);
    EXPECT_EQ(readInt(path, "S", "B", 99), 0);
    EXPECT_EQ(readInt(path, "S", "C", 99), -3);
    EXPECT_EQ(readInt(path, "S", "D", 99), -4);
    EXPECT_EQ(readInt(path, "S", "Missing", 99), 99);
    // Like the profile-integer function, an empty value reads as the default.
    EXPECT_EQ(readInt(path, "S", "Empty", 99), 99);
    // Quoted empty values count as empty as well.
    EXPECT_EQ(readInt(path, "S", "QuotedEmpty", 99), 99);
    EXPECT_EQ(readInt(path, "S", "SingleQuotedEmpty", 99), 99);
}

// ---- writing ----

struct WriteCase {
    const char* what;
    std::string before;
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// A replaced key becomes key=value without its old blanks, in the file's own spelling of the key.
// A new key goes after the last non-empty line of the first matching section, before any blank
// lines. A missing section is added at the end after any unfinished last line is ended, and added
// lines end with CR LF.
const WriteCase kWriteCases[] = {
    {"replaces in place and keeps every other line",
     "; head\r\n[S]\r\n  a = 1 \r\nb  =2\r\n\r\n;c\r\n[T]\r\nx = y\r\n", "S", "A", "9",
     "; head\r\n[S]\r\na=9\r\nb  =2\r\n\r\n;c\r\n[T]\r\nx = y\r\n"},
    {"keeps the spelling of the section and key", "[Sec]\r\nKey=1\r\n", "SEC", "KEY", "2", "[Sec]\r\nKey=2\r\n"},
    {"replaces only the first of two keys", "[S]\r\nk=1\r\nk=2\r\n", "S", "k", "9", "[S]\r\nk=9\r\nk=2\r\n"},
    {"keeps lines ending in LF alone", "[S]\na=1\nb=2\n", "S", "b", "3", "[S]\na=1\nb=3\n"},
    {"appends after the last non-empty line of the section", "[S]\r\na=1\r\n;note\r\n\r\n[T]\r\n", "S", "b", "2",
     "[S]\r\na=1\r\n;note\r\nb=2\r\n\r\n[T]\r\n"},
    {"appends right after a bare header", "[S]\r\n[T]\r\n", "S", "k", "v", "[S]\r\nk=v\r\n[T]\r\n"},
    {"appends to a header without line end", "[S]", "S", "k", "v", "[S]\r\nk=v\r\n"},
    {"appends to the first of two sections", "[S]\r\na=1\r\n[S]\r\nk=1\r\n", "S", "k", "2",
     "[S]\r\na=1\r\nk=2\r\n[S]\r\nk=1\r\n"},
    {"appends a missing section at the end", "[S]\r\na=1\r\n", "T", "k", "v", "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
    {"ends an unfinished last line before a new section", "[S]\r\na=1", "T", "k", "v",
     "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
    {"fills an empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
    {"writes the value unchanged", "[S]\r\nk=1\r\n", "S", "k", " \"q\" \x83\x5C ", "[S]\r\nk= \"q\" \x83\x5C \r\n"},
};

class IniWrite : public IniFile, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWrite, ChangesOnlyTheKey) {
    const WriteCase& c = GetParam();
    SCOPED_TRACE(c.what);
    writeFileBytes(path, c.before);
    ASSERT_TRUE(writeString(path, c.section, c.key, c.value));
    EXPECT_EQ(readFileBytes(path), c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(IniFile, WriteCreatesAMissingFile) {
    ASSERT_TRUE(writeString(path, "S", "k", "v"));
    // A new file gets the section header and the key, each ending with CR LF.
    EXPECT_EQ(readFileBytes(path), "[S]\r\nk=v\r\n");
    EXPECT_EQ(readString(path, "s", "K", ""), "v");
}

TEST_F(IniFile, WriteFailsWhenTheFolderIsMissing) {
    // writeString does not create missing folders.
    EXPECT_FALSE(writeString(folder.path() + "missing/settings.ini", "S", "k", "v"));
}

TEST_F(IniFile, ReadSeesOwnWrites) {
    writeFileBytes(path, "[S]\r\nk=1\r\n");
    EXPECT_EQ(readInt(path, "S", "k", 0), 1);
    ASSERT_TRUE(writeString(path, "S", "k", "2"));
    // The read after the write sees the new value, not the cached one.
    EXPECT_EQ(readInt(path, "S", "k", 0), 2);
}

TEST_F(IniFile, ConcurrentWritersKeepEveryKey) {
    constexpr int kKeysPerWriter = 20;
    // Two threads each add 20 distinct keys to one section; all 40 must survive, so no write may
    // rest on content older than another thread's write.
    auto writeKeys = [this](char writer) {
        for (int i = 0; i < kKeysPerWriter; ++i)
            EXPECT_TRUE(writeString(path, "S", std::string(1, writer) + std::to_string(i), "x"));
    };
    std::thread first(writeKeys, 'a');
    std::thread second(writeKeys, 'b');
    first.join();
    second.join();
    for (char writer : {'a', 'b'})
        for (int i = 0; i < kKeysPerWriter; ++i)
            EXPECT_EQ(readString(path, "S", std::string(1, writer) + std::to_string(i), "lost"), "x");
}

// ---- the cache sees edits by other processes ----

void setModifiedTime(const std::string& path, timespec when) {
    // Sets the access and modification times to the same moment.
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec modifiedTime(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mtim;
}

TEST_F(IniFile, CacheSeesAnInPlaceEditWithinTheSameSecond) {
    writeFileBytes(path, "[S]\r\nk=1\r\n");
    // Same second with different nanoseconds: the cache must compare times at full precision.
    setModifiedTime(path, {1'000'000'000, 100});
    EXPECT_EQ(readString(path, "S", "k", ""), "1");
    writeFileBytes(path, "[S]\r\nk=2\r\n");  // same inode, same size
    setModifiedTime(path, {1'000'000'000, 200});
    EXPECT_EQ(readString(path, "S", "k", ""), "2");
}

TEST_F(IniFile, CacheSeesAReplacedFileWithTheSameSizeAndTime) {
    writeFileBytes(path, "[S]\r\nk=1\r\n");
    const timespec when = modifiedTime(path);
    EXPECT_EQ(readString(path, "S", "k", ""), "1");
    // rewriteWhole gives a new inode. With size and time equal to the cached read, only the inode
    // tells the two versions apart.
    ASSERT_TRUE(files::rewriteWhole(path, "[S]\r\nk=2\r\n"));
    setModifiedTime(path, when);
    EXPECT_EQ(readString(path, "S", "k", ""), "2");
}

// A file written in place keeps its inode, and twice within one tick of the file
// system's clock also its modification time: a stamp that recent proves nothing.
TEST_F(IniFile, CacheSeesAnEditOfTheSameSizeWithinOneClockTick) {
    writeFileBytes(path, "[S]\r\nk=1\r\n");
    const timespec when = modifiedTime(path);
    EXPECT_EQ(readString(path, "S", "k", ""), "1");
    writeFileBytes(path, "[S]\r\nk=2\r\n");
    // Setting the time back to the cached moment leaves inode, size and time all equal to the
    // first read.
    setModifiedTime(path, when);
    EXPECT_EQ(readString(path, "S", "k", ""), "2");
}

TEST_F(IniFile, ASnapshotReadsSeveralKeysOfOneContent) {
    // A snapshot of a missing file reports that it does not exist and answers with defaults.
    EXPECT_FALSE(load(path).exists());
    EXPECT_EQ(load(path).readString("S", "a", "none"), "none");
    writeFileBytes(path, "[S]\r\na=x\r\nn=7\r\n");
    const Snapshot snapshot = load(path);
    // The snapshot keeps the content it loaded; the later write is seen only by a new load.
    writeFileBytes(path, "[S]\r\na=y\r\nn=8\r\n");
    EXPECT_TRUE(snapshot.exists());
    EXPECT_EQ(snapshot.readString("S", "a", ""), "x");
    EXPECT_EQ(snapshot.readInt("S", "n", 0), 7);
    EXPECT_EQ(load(path).readInt("S", "n", 0), 8);
}

TEST_F(IniFile, CacheSeesARemovedFile) {
    writeFileBytes(path, "[S]\r\nk=1\r\n");
    EXPECT_EQ(readString(path, "S", "k", "gone"), "1");
    ::unlink(path.c_str());
    // Once the file is removed, the cached content is no longer used and the default comes back.
    EXPECT_EQ(readString(path, "S", "k", "gone"), "gone");
}

} // namespace
} // namespace nalo::platform::ini
