/*
 * Checks resolveFolders, which fills a Folders record from the library folder, an optional
 * vesk.Ini beside it and a pair of overrides. Each test builds its own tree root/app/lib and may
 * write the ini there. The base folder comes from the ini or the override, or else is WorkSpace
 * beside the library folder. Profile, Log and Plugin are subfolders of base unless the ini names
 * them. Every folder ends in "/" and uses forward slashes.
 */
#include "Kernel/core/work_space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace nalo::kernel;

namespace {

class FolderResolution : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep parallel runs and separate tests out of each other's
        // folders; TearDown removes the whole tree.
        root = std::filesystem::temp_directory_path() /
               ("folders_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root / "app" / "lib");
        application = (root / "app" / "lib").string() + "/";
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // Binary mode keeps the "\r\n" line ends the tests write, so the ini is read with CRLF text.
    void writeIni(const std::string& text) { std::ofstream(application + "vesk.Ini", std::ios::binary) << text; }

    std::filesystem::path root;
    std::string application;
};

} // namespace

TEST_F(FolderResolution, WithoutIniTheWorkSpaceLiesBesideTheLibraryFolder) {
    Folders folders;
    ASSERT_TRUE(resolveFolders(application, {}, folders));
    const std::string base = (root / "app" / "WorkSpace").string() + "/";
    EXPECT_EQ(folders.application, application);
    EXPECT_EQ(folders.base, base);
    EXPECT_EQ(folders.profile, base + "Profile/");
    EXPECT_EQ(folders.log, base + "Log/");
    EXPECT_EQ(folders.plugin, base + "Plugin/");
}

TEST_F(FolderResolution, BaseFolderGetsTrailingSeparatorAndBackslashesBecomeSlashes) {
    // "ProFolder = /srv/profiles " shows that blanks around "=" and after the value are dropped. A
    // named profile folder replaces base + "Profile/", while Log and Plugin still follow base.
    writeIni("[WorkSpace]\r\nBaseFolder=D:\\Talk\r\nProFolder = /srv/profiles \r\n");
    Folders folders;
    ASSERT_TRUE(resolveFolders(application, {}, folders));
    EXPECT_EQ(folders.base, "D:/Talk/");
    EXPECT_EQ(folders.profile, "/srv/profiles/");
    EXPECT_EQ(folders.log, "D:/Talk/Log/");
    EXPECT_EQ(folders.plugin, "D:/Talk/Plugin/");
}

TEST_F(FolderResolution, EmptyBaseFolderFailsAndKeepsEarlierFolders) {
    // The section and key are lowercase here yet still match; an empty BaseFolder makes the call
    // fail.
    writeIni("[workspace]\r\nbasefolder=\r\n");
    // The fields are prefilled so the test can show that a failing call leaves them as they were.
    Folders folders{application, "/old/", "/old/Profile/", "/old/Log/", "/old/Plugin/"};
    EXPECT_FALSE(resolveFolders(application, {}, folders));
    EXPECT_EQ(folders.base, "/old/");
    EXPECT_EQ(folders.log, "/old/Log/");
}

TEST_F(FolderResolution, OverridesReplaceTheIniAndItsBaseFolder) {
    writeIni("[WorkSpace]\r\nBaseFolder=/from/default/ini\r\n");
    const std::string otherIni = (root / "other.ini").string();
    std::ofstream(otherIni, std::ios::binary) << "[WorkSpace]\r\nBaseFolder=/from/other\r\nLogFolder=/logs\r\n";
    Folders folders;
    // The first override is an ini used instead of vesk.Ini; an empty second one leaves base to
    // that ini.
    ASSERT_TRUE(resolveFolders(application, {otherIni, ""}, folders));
    EXPECT_EQ(folders.base, "/from/other/");
    EXPECT_EQ(folders.log, "/logs/");
    // A given base beats the ini's BaseFolder and moves the derived profile folder. The ini's
    // LogFolder still wins over base + "Log/".
    ASSERT_TRUE(resolveFolders(application, {otherIni, "/given"}, folders));
    EXPECT_EQ(folders.base, "/given/");
    EXPECT_EQ(folders.profile, "/given/Profile/");
    EXPECT_EQ(folders.log, "/logs/");
}
