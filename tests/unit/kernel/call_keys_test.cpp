// Call keys kept with the sessions they were handed to: a key opens its own call only,
// matches byte for byte, is used once and is forgotten when its call ends; a session
// keeps its newest few. Driven in process on a started kernel with relay sessions.
#include "Kernel/conversation/call_keys.h"
#include "Kernel/conversation/call_table.h"
#include "started_kernel.h"

#include <string>
#include <vector>

using namespace nalo::kernel;

namespace {

// Fixture for the key tests: each test gets a started kernel, its relay sessions and its call
// table, and builds the expected key texts from slot numbers and call ids.
class CallKeys : public nalo::kernel::testing::StartedKernel {
protected:
    // Opens a relay session by polling with "0" and an empty second argument. The reply is read as
    // a 1-based slot number, so a reply of "3" picks server session index 2. The user id is set
    // here because every issued key carries it.
    static TalkSession& newSession(const std::string& id) {
        const std::string key = poll("0", "");
        TalkSession& session = *server().session(static_cast<std::size_t>(std::stoi(key) - 1));
        session.userId = id;
        return session;
    }
    static std::string number(int value) { return std::to_string(value); }
};

TEST_F(CallKeys, AKeyOpensItsOwnCallOnceAndOnlyByteForByte) {
    TalkSession& alice = newSession("alice");
    Call& first = calls().create("bob");
    Call& second = calls().create("carol");
    // Issues a key for this session and call from a 64-bit secret, and returns the key text the
    // client would present.
    const std::string key = issueCallKey(alice, first, 0x0123456789ABCDEFull);
    // The key layout is slot.callId.userId followed by the secret as sixteen upper-case hex
    // digits. The second key shows the zero padding: a secret of 1 becomes 0000000000000001.
    EXPECT_EQ(key, number(alice.number()) + "." + number(first.id) + ".alice.0123456789ABCDEF");
    const std::string secondKey = issueCallKey(alice, second, 1);
    EXPECT_EQ(secondKey, number(alice.number()) + "." + number(second.id) + ".alice.0000000000000001");

    EXPECT_TRUE(holdsCallKey(alice, first.id, key));
    EXPECT_TRUE(holdsCallKey(alice, second.id, secondKey));
    const std::string slotAndCall = number(alice.number()) + "." + number(first.id);
    // Each of these must fail: no secret, lower-case hex, the last digit one lower, the user id in
    // capitals, a space before or after, the last character cut off, the key of another call, and
    // the empty string.
    for (const std::string& wrong : {slotAndCall + ".alice", slotAndCall + ".alice.0123456789abcdef",
                                     slotAndCall + ".alice.0123456789ABCDEE", slotAndCall + ".ALICE.0123456789ABCDEF",
                                     key + " ", " " + key, key.substr(0, key.size() - 1), secondKey, std::string()})
        EXPECT_FALSE(holdsCallKey(alice, first.id, wrong)) << wrong;
    // A key only opens the call it was issued for, even inside the session that holds it.
    EXPECT_FALSE(holdsCallKey(alice, second.id, key));

    // Consuming removes only the first call's key. The second call's key still matches afterwards.
    consumeCallKey(alice, first.id);
    EXPECT_FALSE(holdsCallKey(alice, first.id, key));
    EXPECT_TRUE(holdsCallKey(alice, second.id, secondKey));
}

// Ending a call drops its keys from every session that holds one, and keeps the keys those
// sessions hold for other calls.
TEST_F(CallKeys, EveryHolderForgetsTheKeysOfACallThatEnds) {
    TalkSession& alice = newSession("alice");
    TalkSession& bob = newSession("bob");
    // A group call, so that two sessions can each hold a key to it.
    Call& ending = calls().create("help/", nalo::store::kGroup);
    Call& going = calls().create("carol");
    // The id is copied to a plain int, so the checks after destroy never read the destroyed call.
    const int endingId = ending.id;
    const std::string aliceKey = issueCallKey(alice, ending, 7);
    const std::string bobKey = issueCallKey(bob, ending, 8);
    const std::string goingKey = issueCallKey(alice, going, 9);

    calls().destroy(endingId);
    EXPECT_FALSE(holdsCallKey(alice, endingId, aliceKey));
    EXPECT_FALSE(holdsCallKey(bob, endingId, bobKey));
    EXPECT_TRUE(holdsCallKey(alice, going.id, goingKey));
}

// Issues one key more than the session may keep, each for a new call, then checks that the oldest
// key is gone and the rest remain.
TEST_F(CallKeys, ASessionKeepsItsNewestKeys) {
    TalkSession& bob = newSession("bob");
    std::vector<int> callIds;
    std::vector<std::string> keys;
    // The loop runs kMaxCallKeysPerSession + 1 times, and i is also the secret.
    for (std::size_t i = 0; i <= kMaxCallKeysPerSession; ++i) {
        Call& call = calls().create("help/", nalo::store::kGroup);
        callIds.push_back(call.id);
        keys.push_back(issueCallKey(bob, call, i));
    }
    EXPECT_FALSE(holdsCallKey(bob, callIds[0], keys[0]));
    for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_TRUE(holdsCallKey(bob, callIds[i], keys[i])) << i;
    EXPECT_EQ(bob.callKeySecrets.size(), kMaxCallKeysPerSession);

    Call& again = *calls().find(callIds.back());  // a new key for the same call replaces the old one
    // Reissuing for a call that is already held takes that call's place, so no other key is
    // evicted and the count stays at the limit.
    const std::string newer = issueCallKey(bob, again, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_FALSE(holdsCallKey(bob, again.id, keys.back()));
    EXPECT_TRUE(holdsCallKey(bob, again.id, newer));
    EXPECT_EQ(bob.callKeySecrets.size(), kMaxCallKeysPerSession);
}

// keySlotSession resolves the slot number at the key's front to a session in one of the allowed
// phases. keyCallId reads the second part as a call id.
TEST_F(CallKeys, TheKeysSlotAndCallAreReadFromItsFront) {
    TalkSession& alice = newSession("alice");
    TalkSession& bob = newSession("bob");
    // With alice logged in and bob joined by key, the phase list passed in decides whether bob's
    // slot resolves.
    alice.phase = Phase::LoggedIn;
    bob.phase = Phase::JoinedByKey;
    const std::string aliceSlot = number(alice.number());
    const std::string bobSlot = number(bob.number());
    struct Case {
        std::string key;
        bool callConnections;  // a session in phase 4 may hold the key too
        TalkSession* holder;
        int callId;
    };
    // Bob's slot resolves only when JoinedByKey is allowed. Slots 999 and -1 name no session. A
    // key that is only a slot, or has a non-number call part, still resolves the slot but reads
    // call id 0.
    const Case cases[] = {
        {aliceSlot + ".12.alice.00", false, &alice, 12},
        {bobSlot + ".3.bob.00", false, nullptr, 3},
        {bobSlot + ".3.bob.00", true, &bob, 3},
        {"999.4.alice.00", false, nullptr, 4},
        {"-1.4.alice.00", false, nullptr, 4},
        {aliceSlot, false, &alice, 0},
        {aliceSlot + ".x.alice", false, &alice, 0},
    };
    const auto holder = [](const TalkSession& requester, const Case& c) {
        return c.callConnections ? keySlotSession(requester, c.key, {Phase::JoinedByKey, Phase::LoggedIn})
                                 : keySlotSession(requester, c.key, {Phase::LoggedIn});
    };
    for (const Case& c : cases) {
        // A requester never gets itself back. For the first case, bob is expected to get alice and
        // alice is expected to get nullptr.
        EXPECT_EQ(holder(bob, c), c.holder == &bob ? nullptr : c.holder) << c.key;
        EXPECT_EQ(holder(alice, c), c.holder == &alice ? nullptr : c.holder) << c.key;
        // The call id is read from the text alone, whoever asks.
        EXPECT_EQ(keyCallId(c.key), c.callId) << c.key;
    }
}

} // namespace
