// Several users send call, transfer and message commands in random orders: random targets,
// random call ids among those seen in replies and notifications (so every phase and every
// wrong party comes up), hang-ups, quits and dropped connections. Whatever happens, every
// line is a reply or a notification, the server answers every client at the end and stops
// cleanly.
//
// NALO_RANDOM_CALLS_SEED replays the choices of a run (the seed is printed on failure);
// NALO_RANDOM_CALLS_SECONDS runs longer than the default 10 seconds.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <random>

namespace nalo::systest {
namespace {

using namespace std::chrono_literals;

constexpr unsigned long kDefaultSeed = 20240611;
constexpr unsigned long kDefaultSeconds = 10;
constexpr std::size_t kRememberedCalls = 24;
constexpr std::size_t kRememberedPlayerCalls = 8;
constexpr std::size_t kRememberedCommands = 40;
// How often the run looks whether the server is still there.
constexpr std::size_t kStepsBetweenChecks = 64;

unsigned long environmentNumber(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    char* end = nullptr;
    const unsigned long number = std::strtoul(value, &end, 10);
    return *end == '\0' ? number : fallback;
}

// A reply, an error or a notification, ending in CR LF.
bool wellFormed(const std::string& line) {
    return line.ends_with("\r\n") && (line.starts_with("+OK") || line.starts_with("-ERR ") || line.starts_with("#"));
}

// The number at `position` when digits run up to a comma or the line end; 0 otherwise.
int numberAt(const std::string& line, std::size_t position) {
    int number = 0;
    std::size_t end = position;
    for (; end < line.size() && line[end] >= '0' && line[end] <= '9' && end - position < 9; ++end)
        number = number * 10 + (line[end] - '0');
    const bool closed = end < line.size() && (line[end] == ',' || line[end] == '\r');
    return end > position && closed ? number : 0;
}

// The call ids a line names: "+OK <id>" replies and the notifications that open with a
// call id ("#ataex" names two).
std::vector<int> callIdsIn(const std::string& line) {
    std::vector<int> ids;
    if (line.starts_with("+OK ")) ids.push_back(numberAt(line, 4));
    if (line.starts_with("#")) {
        const std::size_t first = line.find(' ');
        if (first != std::string::npos) ids.push_back(numberAt(line, first + 1));
        if (line.starts_with("#ataex ")) ids.push_back(numberAt(line, line.find(',') + 1));
    }
    std::erase(ids, 0);
    return ids;
}

struct Player {
    std::string id;
    LineClient client;
    std::deque<int> calls = {};      // the calls it heard of lately
    std::deque<int> rings = {};      // the calls that rang it lately
    std::deque<int> transfers = {};  // the transfer calls among them
    std::deque<int> connected = {};  // the calls it entered lately
};

// Remembers a call id among the latest `limit` ones.
void rememberCall(std::deque<int>& calls, int id, std::size_t limit) {
    if (std::find(calls.begin(), calls.end(), id) != calls.end()) return;
    calls.push_back(id);
    if (calls.size() > limit) calls.pop_front();
}

class RandomCallsTest : public ConversationTest {
protected:
    void SetUp() override {
        directory
            .addGroup("help",
                      {{"UserName", "Help Desk"},
                       {"IsShowStaffHandle", "1"},
                       {"CallingTimeup", "2"},
                       {"UserWelcomeWait", "please wait"},
                       {"UserWelcomeMessage1", "hello from the desk"},
                       {"UserWelcomeMessage0", "nobody answered"}},
                      {"bob", "carol"})
            .addGroup("sales", {{"UserName", "Sales"}, {"DefShowStaffHandle", "Sales"}, {"CallingTimeup", "3"}},
                      {"dave", "carol", "erin"})
            .addParty("lobby", {{"UserName", "Lobby"}, {"MaximLogon", "3"}, {"UserWelcomeMessage1", "welcome"}});
        workSpace.setSetting("SeverInfo", "UserMaxSession", 6);
        for (const char* id : kUsers) directory.setProperties(std::string("User/") + id, {{"CallingTimeup", "2"}});
    }

    void logInEverybody() {
        for (const char* id : kUsers) players_.push_back({id, loggedIn(id)});
    }

    // Random steps until `duration` has passed, something failed or the server is gone.
    void runFor(std::chrono::seconds duration) {
        const auto deadline = std::chrono::steady_clock::now() + duration;
        for (std::size_t steps = 1; std::chrono::steady_clock::now() < deadline; ++steps) {
            Player& player = players_[pick(players_.size())];
            act(player);
            if (auto line = player.client.tryReadLine(2ms)) take(player, *line);
            drainAll();
            if (HasFailure() || (steps % kStepsBetweenChecks == 0 && !server.running())) return;
        }
    }

    // Each player's connection is still served: it answers a last command.
    void expectEverybodyAnswers() {
        for (Player& player : players_) {
            const std::string probe = "alive-" + player.id;
            remember(player, probe);
            player.client.sendLine(probe);
            const std::string answer = unknownCommandReply(probe);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            bool answered = false;
            while (!answered && std::chrono::steady_clock::now() < deadline) {
                const auto line = player.client.tryReadLine(100ms);
                if (line) answered = *line == answer;
                if (line && !answered) take(player, *line);
            }
            EXPECT_TRUE(answered) << player.id << " got no answer";
        }
    }

    std::string report() const {
        std::string text = "replay with NALO_RANDOM_CALLS_SEED=" + std::to_string(seed_) + "; the last commands:\n";
        for (const std::string& command : sent_) text += "  " + command + "\n";
        return text;
    }

    static constexpr const char* kUsers[] = {"alice", "bob", "carol", "dave", "erin"};
    const unsigned long seed_ = environmentNumber("NALO_RANDOM_CALLS_SEED", kDefaultSeed);
    std::mt19937 random_{static_cast<std::mt19937::result_type>(seed_)};

private:
    using Action = void (RandomCallsTest::*)(Player&);
    struct WeightedAction {
        int weight;
        Action action;
    };

    void act(Player& player) {
        static constexpr WeightedAction kActions[] = {
            {14, &RandomCallsTest::placeCall}, {8, &RandomCallsTest::transfer}, {12, &RandomCallsTest::answer},
            {8, &RandomCallsTest::takeOver},   {9, &RandomCallsTest::hangUp},   {14, &RandomCallsTest::talk},
            {3, &RandomCallsTest::type},       {4, &RandomCallsTest::listParticipants},
            {2, &RandomCallsTest::readLog},    {1, &RandomCallsTest::broadcast},
            {1, &RandomCallsTest::quitAndReturn}, {1, &RandomCallsTest::dropAndReturn},
        };
        int total = 0;
        for (const WeightedAction& entry : kActions) total += entry.weight;
        int chosen = static_cast<int>(pick(static_cast<std::size_t>(total)));
        for (const WeightedAction& entry : kActions) {
            if (chosen < entry.weight) return (this->*entry.action)(player);
            chosen -= entry.weight;
        }
    }

    void placeCall(Player& player) {
        send(player, "call " + oneOf({"alice", "bob", "carol", "dave", "erin", "help/", "sales/", "lobby@", "Help/",
                                      "nobody"}) +
                         "," + subject() + "," + oneOf({"", "", "", "Nick", "\"a, b\"", std::string(kFileMarker)}));
    }
    void transfer(Player& player) {
        send(player, "callex " + oneOfOrAny(player.connected, player) + "," + oneOf({"alice", "bob", "carol", "dave", "erin", "help/", "sales/",
                                                         "lobby@"}) +
                         "," + oneOf({"", "", "help/", "sales/", "x"}) + "," + subject());
    }
    void answer(Player& player) { send(player, "ata " + oneOfOrAny(player.rings, player)); }
    void takeOver(Player& player) { send(player, "ataex " + oneOfOrAny(player.transfers, player)); }
    void hangUp(Player& player) { send(player, "ath " + callId(player)); }
    void talk(Player& player) {
        send(player, "msg " + callId(player) + "," + oneOf({"hi", "\"with, comma\"", "\"say \"\"what\"\"\"", ""}));
    }
    void type(Player& player) { send(player, "inp " + callId(player) + ",1,typing"); }
    void listParticipants(Player& player) { send(player, "ust " + callId(player)); }
    void readLog(Player& player) { send(player, "log " + callId(player)); }
    void broadcast(Player& player) {
        send(player, "sysmsg " + oneOf({"", "alice", "help/", "lobby@"}) + "," + oneOf({"0", "1", "2", "3"}) +
                         ",title,notice");
    }
    void quitAndReturn(Player& player) {
        send(player, "quit");
        const auto rest = player.client.readUntilClosed();
        EXPECT_TRUE(rest.has_value()) << player.id << "'s connection stays open after quit";
        reconnect(player);
    }
    void dropAndReturn(Player& player) {
        remember(player, "(drops the connection)");
        player.client.close();
        reconnect(player);
    }

    void reconnect(Player& player) {
        remember(player, "(connects and logs in)");
        player.client = connectGreeted();
        logIn(player.client, player.id, player.id);
    }

    void send(Player& player, const std::string& line) {
        remember(player, line);
        EXPECT_TRUE(player.client.sendLine(line)) << player.id << ": " << line << ": " << player.client.error();
    }

    void remember(const Player& player, const std::string& line) {
        sent_.push_back(player.id + ": " + line);
        if (sent_.size() > kRememberedCommands) sent_.pop_front();
    }

    void take(Player& player, const std::string& line) {
        EXPECT_TRUE(wellFormed(line)) << player.id << " got: " << line;
        const std::vector<int> ids = callIdsIn(line);
        for (const int id : ids) {
            rememberCall(calls_, id, kRememberedCalls);
            rememberCall(player.calls, id, kRememberedPlayerCalls);
        }
        if (ids.empty()) return;
        if (line.starts_with("#ring ")) rememberCall(player.rings, ids.front(), kRememberedPlayerCalls);
        if (line.starts_with("#ringex ")) rememberCall(player.transfers, ids.front(), kRememberedPlayerCalls);
        if (line.starts_with("#con ")) rememberCall(player.connected, ids.front(), kRememberedPlayerCalls);
    }

    void drainAll() {
        for (Player& player : players_)
            while (auto line = player.client.tryReadLine(0ms)) take(player, *line);
    }

    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
    std::string oneOf(std::initializer_list<std::string> choices) { return *(choices.begin() + pick(choices.size())); }
    std::string subject() { return oneOf({"", "", "question", "\"about \"\"this\"\", and that\""}); }

    // Mostly a call the player heard of lately, else one somebody heard of; sometimes the
    // next one, none, or a wrong field.
    std::string callId(const Player& player) {
        const std::size_t roll = pick(10);
        if (roll < 6 && !player.calls.empty()) return std::to_string(player.calls[pick(player.calls.size())]);
        if (roll < 8 && !calls_.empty()) return std::to_string(calls_[pick(calls_.size())]);
        if (roll < 9) return std::to_string(calls_.empty() ? 1 : *std::max_element(calls_.begin(), calls_.end()) + 1);
        return oneOf({"0", "99999", "x", ""});
    }

    // Half of the time one of `calls`, else any call id.
    std::string oneOfOrAny(const std::deque<int>& calls, const Player& player) {
        if (calls.empty() || pick(2) == 0) return callId(player);
        return std::to_string(calls[pick(calls.size())]);
    }

    std::vector<Player> players_;
    std::deque<int> calls_;
    std::deque<std::string> sent_;
};

TEST_F(RandomCallsTest, ServerOutlivesRandomCallTraffic) {
    const std::chrono::seconds duration(environmentNumber("NALO_RANDOM_CALLS_SECONDS", kDefaultSeconds));
    SCOPED_TRACE("seed " + std::to_string(seed_));
    ASSERT_NO_FATAL_FAILURE(startServer());
    logInEverybody();

    runFor(duration);
    ASSERT_TRUE(server.running()) << report() << "the server: " << server.status().describe() << "; its output:\n"
                                  << server.output();
    expectEverybodyAnswers();
    if (HasFailure()) ADD_FAILURE() << report();
    stopServer();
}

} // namespace
} // namespace nalo::systest
