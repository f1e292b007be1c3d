#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The [Monitor] section of SeverInfo.ini, which monitoring tools and the administration
// pages read.
namespace nalo::kernel::monitor {

// Free space as the monitor shows it: hundredths of GiB ("1.50 G") above 32 bits of
// bytes, else hundredths of MiB ("12.34 M").
std::string freeDiskText(std::uint64_t freeBytes);

void writeFigures(int loggedOn, int conversations, const std::string& baseFolder);
void clearFigures();
void writeValue(std::string_view key, std::string_view value);

} // namespace nalo::kernel::monitor
