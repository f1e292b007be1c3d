// Web chat through the automation interface: the ids handed to browser visitors and the
// login of a relay session for a user or a guest.
#include "Kernel/core/settings.h"
#include "Kernel/core/vesk.h"
#include "Kernel/directory/automation.h"
#include "Platform/network_address.h"
#include "started_kernel.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <vector>

using namespace nalo::kernel;

namespace {

// Function numbers passed as the first argument to `VeskComFunction`: one hands out a web chat id,
// the other logs a visitor in.
constexpr int kWebChatUserId = 155;
constexpr int kLoginWebChat = 156;
constexpr const char* kVisitorAddress = "10.0.0.8";

class WebChatIds : public nalo::kernel::testing::StartedKernel {
protected:
    void TearDown() override {
        // Passes an empty list of sources, undoing what a test set, before the kernel stops.
        nalo::platform::useHardwareAddressSources({});
        StartedKernel::TearDown();
    }
    static std::string newId() {
        // Sized by `outputCapacity` and filled with a non-zero byte, so the returned string ends
        // only where the call wrote a terminator.
        std::vector<char> out(automation::outputCapacity(kWebChatUserId), '\x7F');
        EXPECT_EQ(VeskComFunction(kWebChatUserId, out.data(), nullptr, nullptr, nullptr, nullptr), 0);
        return out.data();
    }
    // A stand-in for the interface folder: each interface's `address` file.
    std::string writeInterfaces(const std::map<std::string, std::string>& addresses) const {
        // Writes one line, the address, to `net/<name>/address` for each interface and returns the
        // `net` folder's path.
        const auto folder = workSpace / "net";
        std::filesystem::create_directories(folder);
        for (const auto& [name, address] : addresses) {
            std::filesystem::create_directories(folder / name);
            std::ofstream(folder / name / "address") << address << "\n";
        }
        return folder.string();
    }
};

// `std::map` orders interfaces by name, so the first case reads dummy0, eth0, lo, wlan0. The zero
// addresses are skipped and eth0's 02:42:AC:11:00:02 becomes 0242ac110002. With no usable adapter,
// the first 12 machine-id characters are used in lower case, giving fedcba987654. With neither,
// the id uses twelve zeros. The suffix is the counter in four hex digits: 41 gives 0029.
TEST_F(WebChatIds, AddressOfTheFirstAdapterOrOfTheMachineIdAndTheNextNumber) {
    const struct {
        const char* name;
        std::map<std::string, std::string> interfaces;
        std::optional<std::string> machineId;
        std::string address;
    } cases[] = {
        {"first by name, loopback and zero addresses skipped",
         {{"lo", "00:00:00:00:00:00"}, {"dummy0", "00:00:00:00:00:00"}, {"eth0", "02:42:AC:11:00:02"},
          {"wlan0", "aa:bb:cc:dd:ee:ff"}},
         "0123456789abcdef0123456789abcdef",
         "0242ac110002"},
        {"addresses of another length skipped",
         {{"ib0", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:bc:de"}, {"lo", "00:00:00:00:00:00"},
          {"wwan0", "0a:0b:0c:0d:0e:0f"}},
         std::nullopt,
         "0a0b0c0d0e0f"},
        {"no adapter: the machine id", {{"lo", "00:00:00:00:00:00"}}, "FEDCBA9876543210fedcba9876543210",
         "fedcba987654"},
        {"neither", {}, "not hex at all", "000000000000"},
    };
    // The counter lives in the WebChat section under IdNumber. Four ids use 41 to 44, so it reads
    // 45 afterwards.
    settings::writeInt("WebChat", "IdNumber", 41);
    int number = 41;
    for (const auto& c : cases) {
        const auto root = workSpace / c.name;
        std::filesystem::create_directories(root);
        // An empty map points the sources at a folder that is never created.
        const std::string interfaces = c.interfaces.empty() ? (root / "none").string() : writeInterfaces(c.interfaces);
        // For the case without a machine id, the file is not written, so its path names no file.
        if (c.machineId) std::ofstream(root / "machine-id") << *c.machineId << "\n";
        nalo::platform::useHardwareAddressSources({interfaces, (root / "machine-id").string()});
        char expected[32];
        std::snprintf(expected, sizeof expected, "%s-%04x", c.address.c_str(), number++);
        EXPECT_EQ(newId(), expected) << c.name;
        // `writeInterfaces` always writes under `workSpace/net`. Removing it keeps one case's
        // interfaces out of the next.
        std::filesystem::remove_all(workSpace / "net");
    }
    EXPECT_EQ(settings::readInt("WebChat", "IdNumber", 0), number);
}

// With no IdNumber stored yet, the first id ends in 0000 and the next in 0001.
TEST_F(WebChatIds, NumberingStartsAtZero) {
    const std::string id = newId();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{12}-0000"))) << id;
    EXPECT_TRUE(newId().ends_with("-0001"));
}

class WebChatLogin : public nalo::kernel::testing::StartedKernel {
protected:
    void prepare() override { writeUsers({"alice"}); }

    // Id, password and address are passed as writable char buffers. On success the output is a
    // relay key, a number then 16 hex digits. On failure it is the error text.
    static std::string login(std::string id, std::string password) {
        std::string address = kVisitorAddress;
        std::vector<char> out(automation::outputCapacity(kLoginWebChat), '\x7F');
        EXPECT_EQ(VeskComFunction(kLoginWebChat, id.data(), password.data(), address.data(), out.data(), nullptr), 0);
        return out.data();
    }
    // The number before the dash in a key is the session's slot number plus one.
    static TalkSession* sessionOf(const std::string& key) {
        return server().session(static_cast<std::size_t>(std::stoi(key) - 1));
    }
    static int openRelaySessions() {
        int open = 0;
        for (std::size_t number = 0; number < server().sessionSlots(); ++number)
            if (const TalkSession* session = server().session(number))
                open += session->kind == SessionKind::Relay && session->isOpen() ? 1 : 0;
        return open;
    }
    // The server section's AdminAnonymous value: 1 lets visitors log in as guests, 0 refuses them.
    static void allowGuests(bool allowed) { settings::writeInt(settings::kServerSection, "AdminAnonymous", allowed); }
};

// alice with her own password logs in as a user, and Taro with no password logs in as a guest.
// Both sessions carry CON=WEB and the visitor's address.
TEST_F(WebChatLogin, UserAndGuestAreLoggedInAsWebClients) {
    allowGuests(true);
    const struct {
        const char* id;
        const char* password;
        bool anonymous;
    } cases[] = {{"alice", "alice", false}, {"Taro", "", true}};
    for (const auto& c : cases) {
        const std::string key = login(c.id, c.password);
        ASSERT_TRUE(std::regex_match(key, std::regex("[0-9]+-[0-9A-F]{16}"))) << c.id << ": " << key;
        const TalkSession* session = sessionOf(key);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->phase, Phase::LoggedIn) << c.id;
        EXPECT_EQ(session->userId, c.id);
        EXPECT_EQ(session->anonymous, c.anonymous) << c.id;
        EXPECT_EQ(session->peerAddress, kVisitorAddress);
        EXPECT_NE(session->clientInformation.find("CON=WEB"), std::string::npos) << session->clientInformation;
    }
}

// Each failed login answers its error text, and the count of open relay sessions still rises by
// one. The session the login opened stays open after the refusal.
TEST_F(WebChatLogin, FailedLoginAnswersItsErrorAndKeepsItsRelaySession) {
    const struct {
        const char* id;
        const char* password;
        bool guestsAllowed;
        const char* error;
    } cases[] = {
        {"alice", "wrong", false, "-Password error."},
        {"nobody", "nobody", false, "-Login error."},
        {"Taro", "", false, "-Guest login error."},
        {"alice", "", true, "-Guest login error."},  // a guest never takes a user's id
        {"a,b", "", true, "-Guest login error."},
    };
    for (const auto& c : cases) {
        allowGuests(c.guestsAllowed);
        const int before = openRelaySessions();
        EXPECT_EQ(login(c.id, c.password), c.error) << c.id;
        EXPECT_EQ(openRelaySessions(), before + 1) << c.id;
    }
}

TEST_F(WebChatLogin, PausedServerAnswersSiteStopped) {
    server().pause();
    EXPECT_EQ(login("alice", "alice"), "-Site was stopped.");
}

} // namespace
