/*
 * Helpers for the conversation tests. They mask the server clock in "#msg" lines so those lines
 * compare with fixed expected text, and they read and compare runs of lines. They also cut message
 * lines down to chat log text. The fixture's constructor registers the five users through the
 * Directory before any SetUp runs. sync depends on the "rc 0" reply being the very next line.
 */
#include "conversation_fixture.h"

#include <cstdlib>

namespace nalo::systest {

namespace {

// How far the server clock of a "#msg" line may lie from now: the kernel refreshes it
// every three minutes or so.
constexpr long kClockSlack = 300;

} // namespace

std::string withClockMasked(const std::string& line) {
    if (!line.starts_with("#msg ")) return line;
    // The clock is the third comma field: numberEnd is the second comma and clockEnd the third.
    // For example, "#msg a,b,123,c" becomes "#msg a,b,T,c".
    const std::size_t numberEnd = line.find(',', line.find(',') + 1);
    const std::size_t clockEnd = line.find(',', numberEnd + 1);
    // A line with two commas but no third comes back unchanged.
    if (clockEnd == std::string::npos) return line;
    const std::string clock = line.substr(numberEnd + 1, clockEnd - numberEnd - 1);
    char* end = nullptr;
    const long seconds = std::strtol(clock.c_str(), &end, 10);
    // The field must be all digits, since strtol has to consume it fully, and it must lie within
    // kClockSlack seconds of this machine's clock. A failed check fails the test but the line is
    // still masked.
    EXPECT_TRUE(!clock.empty() && *end == '\0' && std::labs(seconds - std::time(nullptr)) <= kClockSlack)
        << "server clock " << clock << " in " << line;
    return line.substr(0, numberEnd + 1) + "T" + line.substr(clockEnd);
}

ConversationTest::ConversationTest() {
    directory.addUser("alice", "alice", {{"UserHandleName", "Alice A"}})
        .addUser("bob", "bob", {{"UserHandleName", "Bobby"}})
        .addUser("carol", "carol", {{"UserHandleName", "Carol C"}})
        .addUser("dave", "dave", {{"UserHandleName", "Dave D"}})
        .addUser("erin", "erin");
}

LineClient ConversationTest::loggedIn(std::string_view id) {
    LineClient client = connectGreeted();
    logIn(client, id, id);
    return client;
}

void ConversationTest::sync(LineClient& client) {
    client.sendLine("rc 0");
    EXPECT_EQ(client.readLine(), kOk);
}

std::vector<std::string> ConversationTest::expectLines(LineClient& client, const std::vector<std::string>& expected) {
    std::vector<std::string> received;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        received.push_back(client.readLine());
        // Compares the masked line but keeps the raw one, so callers can still read the real
        // clock.
        EXPECT_EQ(withClockMasked(received.back()), expected[i]) << "line " << i + 1 << " of " << expected.size();
    }
    return received;
}

std::string chatLogText(const std::vector<std::string>& msgLines) {
    std::string text;
    // Drops everything up to and including the first comma; line ends stay, so the pieces join
    // into line-by-line text. A line without a comma is kept whole.
    for (const std::string& line : msgLines) text += line.substr(line.find(',') + 1);
    return text;
}

std::vector<std::string> msgLines(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.starts_with("#msg ")) found.push_back(line);
    return found;
}

} // namespace nalo::systest
