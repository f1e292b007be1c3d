/*
 * Writes the server's live figures into the [Monitor] settings section: logged-on count,
 * conversations and free disk space. clearFigures blanks the first two and leaves Disk as it was.
 */
#include "Kernel/core/monitor_status.h"

#include "Kernel/core/settings.h"
#include "Kernel/core/text.h"
#include "Platform/files.h"

namespace nalo::kernel::monitor {

std::string freeDiskText(std::uint64_t freeBytes) {
    constexpr std::uint64_t kGiB = 1ull << 30;
    std::uint64_t hundredths = 0;
    const char* unit = " M";
    if (freeBytes > 0xFFFFFFFFull) {
        // Example: 5.5 GiB gives 5 × 100 + 50 = 550, shown as "5.50 G".
        hundredths = freeBytes / kGiB * 100 + freeBytes % kGiB * 100 / kGiB;
        unit = " G";
    } else {
        // Example: 1,048,576 bytes gives 100, shown as "1.00 M". The largest value on this branch
        // shows as "4096.29 M".
        hundredths = freeBytes / 10485;
    }
    return format("%llu.%02llu%s", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100), unit);
}

void writeValue(std::string_view key, std::string_view value) { settings::writeText("Monitor", key, value); }

void writeFigures(int loggedOn, int conversations, const std::string& baseFolder) {
    writeValue("Logon", std::to_string(loggedOn));
    writeValue("Session", std::to_string(conversations));
    // When the free space cannot be read, the value is 0, shown as "0.00 M".
    writeValue("Disk", freeDiskText(platform::files::freeBytes(baseFolder).value_or(0)));
}

void clearFigures() {
    writeValue("Logon", "");
    writeValue("Session", "");
}

} // namespace nalo::kernel::monitor
