#pragma once
#include "Kernel/conversation/call.h"
#include "Kernel/core/slot_table.h"

#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nalo::kernel {

// The calls in progress. A call's slot is reused once it is destroyed; calls are
// destroyed only on the kernel thread. Calls are found by id, party calls by their
// party, and the ringing ones are listed, through indexes kept with the table: none of
// these walks the table, so they cost the same with ten calls and with ten thousand.
class CallTable {
public:
    static constexpr std::size_t kGrowth = 100;

    // A new call in the first free slot, with its id and its target.
    Call& create(std::string_view targetId = {}, int targetKind = 0);
    Call* find(int callId) const;
    // The running call of a party (first in slot order), ignoring case.
    Call* findPartyCall(std::string_view partyId) const;
    // Sets the answered flag: the call leaves the ringing ones.
    void markAnswered(Call& call);
    // Closes the call's chat log and writes its record first; the sessions still in it
    // forget it.
    void destroy(int callId);
    void addNullSlots(std::size_t count) { slots_.addNullSlots(count); }
    // Destroys every call (pause, stop).
    void destroyAll();

    // The calls not answered yet, in order of creation (a copy, so the walk survives
    // destruction).
    std::vector<int> ringingCallIds() const { return {ringing_.begin(), ringing_.end()}; }
    std::size_t size() const { return slotById_.size(); }
    std::size_t slotCount() const { return slots_.size(); }

private:
    Call* atSlot(std::size_t slot) const { return slots_.at(slot); }
    void forget(const Call& call);

    SlotTable<Call> slots_;
    std::unordered_map<int, std::size_t> slotById_;
    // Party calls by the folded hash of their target id.
    std::unordered_multimap<std::uint64_t, int> partyCalls_;
    std::set<int> ringing_;
};

// The server's call table.
CallTable& calls();

} // namespace nalo::kernel
