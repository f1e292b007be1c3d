#pragma once
#include <cstdint>

namespace nalo::kernel {

// Names a session across posts, timers, threads and call lists: its slot number and the
// generation of the session that held the slot when the handle was taken. Every new
// session gets a generation of its own, so a handle whose slot has been freed, or
// reused by another session, finds nothing when it is looked up again on the loop
// thread (TalkServer::session).
struct SessionHandle {
    int number = -1;
    std::uint32_t generation = 0;  // 0: no session

    friend bool operator==(const SessionHandle&, const SessionHandle&) = default;
};

} // namespace nalo::kernel
