/*
 * A gtest fixture base that gives a test a private work space and fixed time. SetUp sets TZ to
 * UTC, saves the current folders, and opens a work space whose profile and log folders lie in a
 * temporary folder. It then creates those folders and installs clock_ as the platform clock.
 * TearDown uninstalls the clock and reopens the saved folders. The helpers write files under the
 * profile or log folder, creating parent folders, and read log files back as raw bytes.
 */
#pragma once
#include "../platform/temp_folder.h"
#include "Kernel/core/work_space.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace nalo::kernel::testing {

// A work space in a temporary folder (profile and log folder), UTC local time and a
// clock that stands still at `now` until a test moves it.
class LogWorkSpace : public ::testing::Test {
protected:
    // Derived fixtures choose the starting wall-clock time; it holds until a test advances clock_.
    explicit LogWorkSpace(std::time_t now) : clock_(0, now) {}

    void SetUp() override {
        // tzset makes the new TZ take effect at once, so local-time stamps equal UTC.
        setenv("TZ", "UTC0", 1);
        tzset();
        saved_ = folders();
        // Only profile and log are redirected; every other field keeps its current value.
        Folders used = saved_;
        used.profile = root_.path() + "Profile/";
        used.log = root_.path() + "Log/";
        openWorkSpace(used);
        // This runs after openWorkSpace because only then does folders() return the temporary
        // paths.
        std::filesystem::create_directories(folders().profile);
        std::filesystem::create_directories(folders().log);
        platform::clock::install(&clock_);
    }
    void TearDown() override {
        // The clock is a member of the fixture, so it is uninstalled before the fixture goes and
        // before the old folders return.
        platform::clock::install(nullptr);
        openWorkSpace(saved_);
    }

    void writeProfile(const std::string& relative, const std::string& bytes) const {
        writeUnder(folders().profile + relative, bytes);
    }
    void writeLog(const std::string& relative, const std::string& bytes) const {
        writeUnder(folders().log + relative, bytes);
    }
    std::string readLog(const std::string& relative) const {
        return platform::testing::readFileBytes(folders().log + relative);
    }

    platform::ManualClock clock_;

private:
    static void writeUnder(const std::string& path, const std::string& bytes) {
        // Creating the parents first lets a relative path name files in subfolders.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        platform::testing::writeFileBytes(path, bytes);
    }

    platform::testing::TempFolder root_;
    Folders saved_;
};

} // namespace nalo::kernel::testing
