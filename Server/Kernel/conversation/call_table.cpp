#include "Kernel/conversation/call_table.h"

#include "Kernel/conversation/chat_log.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Store/busy_policy.h"

#include <algorithm>

namespace nalo::kernel {

CallTable& calls() {
    static CallTable table;
    return table;
}

void CallTable::addNullSlots(std::size_t count) { slots_.resize(slots_.size() + count); }

Call& CallTable::create() {
    auto free = std::find(slots_.begin(), slots_.end(), nullptr);
    if (free == slots_.end()) {
        addNullSlots(kGrowth);
        free = std::find(slots_.begin(), slots_.end(), nullptr);
    }
    store::sideEffectDone();
    *free = std::make_unique<Call>();
    Call& call = **free;
    call.id = server().nextConversationNumber++;
    ++server().conversationFigure;
    return call;
}

Call* CallTable::find(int callId) const {
    if (callId == 0) return nullptr;
    for (const auto& call : slots_)
        if (call && call->id == callId) return call.get();
    return nullptr;
}

Call* CallTable::findByTarget(std::string_view targetId) const {
    for (const auto& call : slots_)
        if (call && equalsIgnoreCase(call->targetId, targetId)) return call.get();
    return nullptr;
}

void CallTable::destroy(int callId) {
    for (auto& call : slots_) {
        if (!call || call->id != callId) continue;
        writeEndOfCallRecord(*call);
        call.reset();
        if (server().conversationFigure > 0) --server().conversationFigure;
        return;
    }
}

void CallTable::destroyAll() {
    for (const int id : callIds()) destroy(id);
    slots_.clear();
    slots_.shrink_to_fit();
}

std::vector<int> CallTable::callIds() const {
    std::vector<int> ids;
    for (const auto& call : slots_)
        if (call) ids.push_back(call->id);
    return ids;
}

} // namespace nalo::kernel
