#pragma once
#include <string>

namespace nalo::kernel {

class LineSession;

inline constexpr std::size_t kLoginRecordSize = 128;

// The connection's 128-byte record in the month's `Login.log`, as it stands now.
std::string loginRecord(const LineSession& session);

// Writes or rewrites the connection's record in place (in the file of the month it
// connected in). Does nothing for a connection that was never greeted.
void writeLoginRecord(LineSession& session);

// The value of `key` in a client-information text ("KEY=value" fields); empty when absent.
std::string clientInformationValue(std::string_view information, std::string_view key);

} // namespace nalo::kernel
