#pragma once
#include "Kernel/core/talk_server.h"
#include "Store/profile_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nalo::kernel::testing {

// The process's server started in process on a temporary work space (loopback, any
// port), and stopped after the test. Files are written before start() as needed.
class StartedKernel : public ::testing::Test {
protected:
    void SetUp() override {
        workSpace = std::filesystem::temp_directory_path() /
                    ("kernel_test_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(workSpace / "Profile");
        writeProfileFile("SeverInfo.ini",
                         "[SeverInfo]\r\nAdminServerName=127.0.0.1\r\nAdminPortNumber=0\r\nCodeset=2\r\n"
                         "AdminServiceStoppedMsg=closed \"now\"\r\n");
        server().folderOverrides = {"/nonexistent/vesk.Ini", workSpace.string()};
        prepare();
        server().start();
    }
    void TearDown() override {
        server().stop();
        std::filesystem::remove_all(workSpace);
    }
    // Runs before the start: a test's files.
    virtual void prepare() {}

    void writeProfileFile(std::string_view relative, std::string_view bytes) const {
        const auto path = workSpace / "Profile" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Registers users whose password is their id, each with empty lists and profile.
    void writeUsers(std::initializer_list<std::string_view> ids) const {
        std::string users(store::kListHeader);
        for (const std::string_view id : ids) {
            const std::string folder = "User/" + std::string(id) + "/";
            users += std::string(id) + "," + std::string(id) + ",0\r\n";
            for (const char* list : {"Member.ini", "184.ini", "Group.ini", "Party.ini"})
                writeProfileFile(folder + list, store::kListHeader);
            writeProfileFile(folder + "Property.ini", "[UserInfo]\r\n");
        }
        writeProfileFile("User/UserInfo.ini", users);
    }

    // One exchange with a relay session ("0" opens one): its output since the last.
    static std::string poll(std::string_view key, std::string_view line) {
        std::string output;
        server().relayExchange(key, line, "10.0.0.7", output);
        return output;
    }

    std::filesystem::path workSpace;
};

} // namespace nalo::kernel::testing
