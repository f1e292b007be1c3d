#pragma once
#include <ctime>
#include <string>
#include <vector>

// The month index (YYYY/MM/Annals.log): one line per ended call. Its fourth field is
// the keep flag (1: the chat log is on disk), its fifth the expiry time.
namespace nalo::kernel::month_index {

// Turns the keep flag of every record that keeps its chat log past its expiry (earlier
// than `serverClock`) from 1 to 0 in `text`, and returns those records' log numbers.
std::vector<int> expireRecords(std::string& text, std::time_t serverClock);

} // namespace nalo::kernel::month_index
