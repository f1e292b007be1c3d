#pragma once
#include "Kernel/conversation/call.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace nalo::kernel {

// The calls in progress. A call's slot is reused once it is destroyed; calls are
// destroyed only on the kernel thread.
class CallTable {
public:
    static constexpr std::size_t kGrowth = 100;

    Call& create();                                    // a new call in the first free slot
    Call* find(int callId) const;
    Call* findByTarget(std::string_view targetId) const;  // first match, ignoring case
    void destroy(int callId);                           // closes its chat log and writes its record first
    void addNullSlots(std::size_t count);
    // Destroys every call (pause, stop).
    void destroyAll();

    // Calls in slot order (a copy of the ids, so the walk survives destruction).
    std::vector<int> callIds() const;
    std::size_t slotCount() const { return slots_.size(); }

private:
    std::vector<std::unique_ptr<Call>> slots_;
};

// The server's call table.
CallTable& calls();

} // namespace nalo::kernel
