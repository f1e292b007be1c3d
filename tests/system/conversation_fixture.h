#pragma once
#include "directory.h"
#include "server_test.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::systest {

// The file marker that opens a call for a file transfer.
inline constexpr std::string_view kFileMarker = "##COPY-FILE-NALO##";

// Base of the tests of calls, messages and chat logs: five registered users whose
// passwords are their ids, none of them in another's contact list:
// alice "Alice A", bob "Bobby", carol "Carol C", dave "Dave D", erin (no nickname).
class ConversationTest : public ServerTest {
protected:
    ConversationTest();

    // A connection logged in as `id`.
    LineClient loggedIn(std::string_view id);
    // Sends a command whose one-line reply shows that nothing else came before it.
    static void sync(LineClient& client);

    // Reads one line per expected line and compares them, the server clocks of "#msg"
    // lines masked by withClockMasked(); returns the lines as received.
    static std::vector<std::string> expectLines(LineClient& client, const std::vector<std::string>& expected);

    Directory directory{workSpace};
};

// A "#msg" line whose server clock (third field) is replaced by "T" after checking that it
// lies within a few minutes of now; other lines unchanged.
std::string withClockMasked(const std::string& line);

// A chat log's lines made from the "#msg" lines of its call: each without its head
// ("#msg" and the call id).
std::string chatLogText(const std::vector<std::string>& msgLines);
// The "#msg" lines among `lines`, in order.
std::vector<std::string> msgLines(const std::vector<std::string>& lines);

// Reads and compares lines, naming the client in a failure.
#define EXPECT_LINES(client, ...)                  \
    do {                                           \
        SCOPED_TRACE(#client);                     \
        expectLines(client, __VA_ARGS__);          \
    } while (0)

// Shows that a client has nothing more to read, naming it in a failure.
#define EXPECT_QUIET(client)                       \
    do {                                           \
        SCOPED_TRACE(#client " has nothing more"); \
        sync(client);                              \
    } while (0)

} // namespace nalo::systest
