/*
 * Keeps the calls in a slot table and three indexes that create, markAnswered and forget keep in
 * step: call id to slot, party calls by the folded hash of their target id, and the ordered set of
 * ringing ids. destroy tells observers, closes the chat log, drops call keys and lets the
 * participants' sessions leave before the indexes and the slot go.
 */
#include "Kernel/conversation/call_table.h"

#include "Kernel/conversation/call_keys.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/core/metrics.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Platform/shift_jis.h"
#include "Store/busy_policy.h"

#include <limits>

namespace nalo::kernel {

CallTable& calls() {
    static CallTable table;
    return table;
}

Call& CallTable::create(std::string_view targetId, int targetKind) {
    store::sideEffectDone();
    const std::size_t slot = slots_.firstFreeSlot(kGrowth);
    Call& call = slots_.place(slot, std::make_unique<Call>());
    // Ids come from the server's counter, which only increases, so the ordered ringing set runs in
    // order of creation.
    call.id = server().nextConversationNumber++;
    call.targetId = std::string(targetId);
    call.targetKind = targetKind;
    slotById_[call.id] = slot;
    // Keyed by a hash, so parties whose ids collide share a key; findPartyCall compares the ids as
    // well.
    if (call.isParty()) partyCalls_.emplace(platform::sjis::foldedHash(call.targetId), call.id);
    ringing_.insert(call.id);
    ++server().conversationFigure;
    ++metrics::counters.callsStarted;
    return call;
}

Call* CallTable::find(int callId) const {
    const auto found = slotById_.find(callId);
    return found == slotById_.end() ? nullptr : atSlot(found->second);
}

Call* CallTable::findPartyCall(std::string_view partyId) const {
    Call* first = nullptr;
    std::size_t firstSlot = std::numeric_limits<std::size_t>::max();
    const auto [begin, end] = partyCalls_.equal_range(platform::sjis::foldedHash(partyId));
    for (auto entry = begin; entry != end; ++entry) {
        const std::size_t slot = slotById_.at(entry->second);
        Call* call = atSlot(slot);
        // The lowest slot wins among matching ids; since slots are reused, that is not always the
        // oldest call.
        if (slot < firstSlot && equalsIgnoreCase(call->targetId, partyId)) {
            first = call;
            firstSlot = slot;
        }
    }
    return first;
}

void CallTable::markAnswered(Call& call) {
    call.answered = true;
    ringing_.erase(call.id);
    notifyObservers(call, CallChange::Answered);
}

void CallTable::destroy(int callId) {
    const auto found = slotById_.find(callId);
    // An unknown id does nothing, so destroying a call twice is harmless.
    if (found == slotById_.end()) return;
    const std::size_t slot = found->second;
    Call& call = *atSlot(slot);
    // Observers and the end-of-call record see the call complete, before the sessions leave and
    // the indexes forget it.
    notifyObservers(call, CallChange::Ended);
    writeEndOfCallRecord(call);
    forgetCallKeys(call);
    for (const Participant& participant : call.participants)
        if (TalkSession* session = participantSession(participant)) session->leftCall(callId);
    forget(call);
    slots_.release(slot);
    // The call figure is never taken below zero.
    if (server().conversationFigure > 0) --server().conversationFigure;
}

void CallTable::forget(const Call& call) {
    slotById_.erase(call.id);
    ringing_.erase(call.id);
    if (!call.isParty()) return;
    const auto [begin, end] = partyCalls_.equal_range(platform::sjis::foldedHash(call.targetId));
    // Only this call's entry goes; other parties that share the hash keep theirs.
    for (auto entry = begin; entry != end; ++entry)
        if (entry->second == call.id) {
            partyCalls_.erase(entry);
            return;
        }
}

void CallTable::destroyAll() {
    std::vector<int> ids;
    ids.reserve(slotById_.size());
    // Ids are gathered first because destroy changes the indexes and slots while the loop runs.
    for (std::size_t slot = 0; slot < slots_.size(); ++slot)
        if (const Call* call = atSlot(slot)) ids.push_back(call->id);
    for (const int id : ids) destroy(id);
    slots_.takeAll();
}

} // namespace nalo::kernel
