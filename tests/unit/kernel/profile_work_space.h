#pragma once
#include "../platform/temp_folder.h"
#include "Kernel/core/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace nalo::kernel::testing {

// A temporary work space whose profile folder the kernel uses for the test's duration.
class ProfileWorkSpace : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = folders().profile;
        profile = root_.path() + "Profile/";
        std::filesystem::create_directories(profile);
        folders().profile = profile;
    }
    void TearDown() override { folders().profile = saved_; }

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
    std::string saved_;
};

} // namespace nalo::kernel::testing
