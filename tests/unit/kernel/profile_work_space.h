/*
 * Test fixture base that points the kernel's work space at a temporary folder. SetUp saves the
 * current folders, creates Profile/ and Log/ below the temporary root, and opens a work space that
 * uses them; TearDown reopens the saved folders. The helpers take paths relative to the profile
 * folder, so test fixtures and kernel lookups meet in the same files.
 */
#pragma once
#include "../platform/temp_folder.h"
#include "Kernel/core/work_space.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace nalo::kernel::testing {

// A temporary work space whose profile and log folders the kernel uses for the test's duration.
class ProfileWorkSpace : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = folders();
        profile = root_.path() + "Profile/";
        std::filesystem::create_directories(profile);
        Folders used = saved_;
        used.profile = profile;
        used.log = root_.path() + "Log/";
        std::filesystem::create_directories(used.log);
        // All other folders keep their saved values; only the profile and log folders are
        // replaced.
        openWorkSpace(used);
    }
    // This runs before root_ is destroyed with the fixture, so the kernel stops using the
    // temporary folders first.
    void TearDown() override { openWorkSpace(saved_); }

    std::string full(std::string_view relative) const { return profile + std::string(relative); }

    // Writes the bytes in place (truncating), creating missing folders.
    void write(std::string_view relative, std::string_view bytes) const {
        std::filesystem::create_directories(std::filesystem::path(full(relative)).parent_path());
        platform::testing::writeFileBytes(full(relative), bytes);
    }
    std::string read(std::string_view relative) const { return platform::testing::readFileBytes(full(relative)); }
    bool exists(std::string_view relative) const { return std::filesystem::exists(full(relative)); }

    std::string profile;

private:
    platform::testing::TempFolder root_;
    Folders saved_;
};

} // namespace nalo::kernel::testing
