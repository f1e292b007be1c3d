#pragma once
#include <ctime>
#include <string>
#include <string_view>

// The event log of the work space, which the server and the web programs both write.
namespace nalo::store {

// "YYYY/MM/DD hh:mm:ss CCCCCC message" in local time, without its line end.
std::string eventLogLine(std::time_t when, unsigned code, std::string_view message);

// The month's Event.log under the log folder (ending in '/'); the year's and the month's
// folders are made when missing.
std::string eventLogPath(const std::string& logFolder, std::time_t when);

} // namespace nalo::store
