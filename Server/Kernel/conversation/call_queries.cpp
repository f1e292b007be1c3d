#include "Kernel/conversation/call_queries.h"

namespace nalo::kernel {

// No call is held yet: nobody takes part in any call and every party is empty.
bool takesPartInCall(const TalkSession&, int) { return false; }

int partyParticipants(std::string_view) { return 0; }

const TalkSession* otherParticipant(const TalkSession&, int) { return nullptr; }

void leaveAllCalls(TalkSession&) {}

} // namespace nalo::kernel
