#pragma once
#include "../platform/temp_folder.h"
#include "Store/profile_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace nalo::store::testing {

// A temporary work space (profile and log folders) with a store made from it, as a web
// program makes one.
class StoreWorkSpace : public ::testing::Test {
protected:
    StoreWorkSpace() {
        std::filesystem::create_directories(profile);
        std::filesystem::create_directories(root_.path() + "Log/");
    }

    ProfileStore& profiles() { return store_; }
    std::string full(std::string_view relative) const { return profile + std::string(relative); }

    // Writes the bytes in place (truncating), creating missing folders.
    void write(std::string_view relative, std::string_view bytes) const {
        std::filesystem::create_directories(std::filesystem::path(full(relative)).parent_path());
        platform::testing::writeFileBytes(full(relative), bytes);
    }
    std::string read(std::string_view relative) const { return platform::testing::readFileBytes(full(relative)); }
    bool exists(std::string_view relative) const { return std::filesystem::exists(full(relative)); }

private:
    platform::testing::TempFolder root_;

public:
    const std::string profile = root_.path() + "Profile/";

private:
    ProfileStore store_{StoreFolders{profile, root_.path() + "Log/"}};
};

} // namespace nalo::store::testing
