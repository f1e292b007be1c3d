// The call table's indexes: calls by id, party calls by their party, the ringing calls;
// each kept in step while calls come and go and slots are reused.
#include "Kernel/conversation/call_table.h"
#include "started_kernel.h"

#include <algorithm>
#include <set>
#include <vector>

using namespace nalo::kernel;

namespace {

// The helper returns only the new call's id. By default the target is empty and the kind is 0.
class CallIndexes : public nalo::kernel::testing::StartedKernel {
protected:
    int create(std::string_view target = {}, int kind = 0) { return calls().create(target, kind).id; }
};

TEST_F(CallIndexes, CallsAreFoundByIdWhileOthersComeAndGo) {
    std::set<int> running, destroyed;
    for (int i = 0; i < 250; ++i) running.insert(create());  // beyond two growths of the table
    // The loop walks a copy of the set because the set is erased from inside it. Ids divisible by
    // 3 are destroyed.
    for (const int id : std::vector<int>(running.begin(), running.end()))
        if (id % 3 == 0) {
            calls().destroy(id);
            running.erase(id);
            destroyed.insert(id);
        }
    for (int i = 0; i < 40; ++i) running.insert(create());  // into freed slots
    // Calls added into freed slots do not grow the table, so the slot count is still 300.
    EXPECT_EQ(calls().slotCount(), 300u);
    EXPECT_EQ(calls().size(), running.size());
    for (const int id : running) {
        ASSERT_NE(calls().find(id), nullptr) << id;
        EXPECT_EQ(calls().find(id)->id, id);
    }
    for (const int id : destroyed) EXPECT_EQ(calls().find(id), nullptr) << id;
    // Id 0 is never found.
    EXPECT_EQ(calls().find(0), nullptr);
}

// Only party-kind calls are indexed by party, compared without regard to case. A user target
// ("bob") and a group ("lobby/") are not found, even when the name is given exactly.
TEST_F(CallIndexes, APartysCallIsFoundByThePartyIgnoringCase) {
    create("bob");
    const int room = create("Room@", nalo::store::kParty);
    const int other = create("other@", nalo::store::kParty);
    create("lobby/", nalo::store::kGroup);
    struct Case {
        std::string_view party;
        int callId;  // 0: none
    };
    for (const Case& c : {Case{"room@", room}, Case{"ROOM@", room}, Case{"Other@", other}, Case{"bob", 0},
                          Case{"lobby/", 0}, Case{"nobody@", 0}}) {
        const Call* found = calls().findPartyCall(c.party);
        EXPECT_EQ(found ? found->id : 0, c.callId) << c.party;
    }
    calls().destroy(room);
    EXPECT_EQ(calls().findPartyCall("room@"), nullptr);
    const int again = create("ROOM@", nalo::store::kParty);  // in the freed slot
    // The reused slot's index entry now points at the new call.
    ASSERT_NE(calls().findPartyCall("room@"), nullptr);
    EXPECT_EQ(calls().findPartyCall("room@")->id, again);
}

// Ringing ids come back in creation order. Answering a call removes it from the list, and so does
// destroying one.
TEST_F(CallIndexes, RingingCallsAreThoseNotAnsweredYet) {
    const int first = create(), second = create(), third = create();
    EXPECT_EQ(calls().ringingCallIds(), (std::vector<int>{first, second, third}));
    calls().markAnswered(*calls().find(second));
    EXPECT_TRUE(calls().find(second)->answered);
    calls().destroy(first);
    EXPECT_EQ(calls().ringingCallIds(), (std::vector<int>{third}));
}

} // namespace
