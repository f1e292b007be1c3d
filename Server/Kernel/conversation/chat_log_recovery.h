#pragma once
#include <ctime>

// Month-index records for the chat logs of calls that a server ended abruptly (killed,
// crashed) left without one, so that the viewer shows them and the cleanup deletes them.
namespace nalo::kernel {

// Gives every chat log of the current and the previous month (of `now`) that has no
// record in its month index one, built from what the log holds, and logs how many when
// any. Logs held by a running call are left alone. Costs one listing of each month
// folder, one read of each month index, and two bounded reads of each log without a
// record; never waits for a lock. Returns the number of records written.
int recoverChatLogRecords(std::time_t now);

} // namespace nalo::kernel
