#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace nalo::kernel {

// The network-rate log (Log/NALONetMon.log), every 300 s while [LogFile] NetRateLog is on:
// the send and receive rates since the previous entry, in tenths of bits per second.
void trafficLogJob(std::uint32_t tick);
void resetTrafficLog(std::uint32_t tick);

// One entry: the time of the previous entry (minute rounded down to 5, seconds 0) and
// the two rates for `elapsedMs` milliseconds.
std::string trafficLogLine(std::time_t previousEntry, std::uint64_t sentBytes, std::uint64_t receivedBytes,
                           std::uint32_t elapsedMs);

} // namespace nalo::kernel
