// The start's look for chat logs without a month-index record, in a month folder of many
// chat logs: when every log has its record, and when some have none (each gets one).
// Usage: chat_log_recovery_bench [logs]   (default 100000)

#include "Kernel/conversation/chat_log_recovery.h"
#include "Kernel/core/work_space.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace kernel = nalo::kernel;
// Each case is run this many times and the median reported, so one slow run does not decide the
// figure.
constexpr int kRuns = 5;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string logName(int number) {
    char name[32];
    // Zero-padded to ten digits, e.g. log 42 is named "0000000042.log".
    std::snprintf(name, sizeof name, "%010d.log", number);
    return name;
}

// A record as an ended call leaves it (about 200 bytes).
std::string record(int number, long long time) {
    // The same time is written into three of the leading fields and a later one; the 50 commas at
    // the end fill the record with empty fields.
    const std::string t = std::to_string(time);
    return std::to_string(number) + "," + t + "," + t + ",1," + t +
           ",,,,,,alice,0,\"Alice A\",\"a subject of the call\",192.168.0.5,,,,,,support/,\"Support Desk\","
           "bob,\"Bobby\",192.168.0.6,,,,,," + std::string(50, ',') + "\r\n";
}

void writeFile(const std::string& path, const std::string& text) {
    // Truncation replaces any earlier content, and binary mode keeps the "\r\n" line ends as
    // written.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The month index holding a record of every log but the first `missing`.
void writeIndex(const std::string& month, int logs, int missing, long long time) {
    std::string text;
    // Records start after the first `missing` logs, e.g. 5 logs with 2 missing give records 3 to
    // 5, leaving logs 1 and 2 for recovery to find.
    for (int number = missing + 1; number <= logs; ++number) text += record(number, time);
    writeFile(month + "Annals.log", text);
}

// Takes the values by copy so sorting leaves the caller's order alone; with 5 runs it picks index
// 2, the third smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // A non-number argument gives 0 from `atoi`, which the `logs < 1` check rejects.
    const int logs = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string base = (std::filesystem::temp_directory_path() / "nalo-bench-XXXXXX").string();
    // `mkdtemp` fills in the X's of `base` in place, so `base` then names the folder it created.
    if (!::mkdtemp(base.data()) || logs < 1) return 1;
    base += "/";
    const std::time_t now = std::time(nullptr);
    const std::tm local = *std::localtime(&now);
    char monthPath[32];
    // The month folder is named from the local year (four digits) and month (two digits) of `now`,
    // matching the time the logs and records carry.
    std::snprintf(monthPath, sizeof monthPath, "Log/%04d/%02d/", local.tm_year + 1900, local.tm_mon + 1);
    const std::string month = base + monthPath;
    std::filesystem::create_directories(base + "Profile");
    std::filesystem::create_directories(month);
    kernel::Folders folders;
    folders.base = base;
    folders.profile = base + "Profile/";
    folders.log = base + "Log/";
    // The work space is opened on these folders before recovery is called.
    kernel::openWorkSpace(folders);

    // The logs and records carry a time one hour before `now`.
    const long long time = now - 3600;
    for (int number = 1; number <= logs; ++number)
        writeFile(month + logName(number), "1," + std::to_string(time) + ",alice,,\"Alice A\",,,,\"hello\"\r\n2," +
                                               std::to_string(time + 9) + ",bob,,\"Bobby\",,,,\"hi, alice\"\r\n");
    std::printf("%d chat logs in one month folder; milliseconds, median of %d runs\n", logs, kRuns);
    for (const int missing : {0, 100, 1000}) {
        // The cases grow, so once one needs more logs than exist, the rest do too.
        if (missing > logs) break;
        std::vector<double> runs;
        for (int run = 0; run < kRuns; ++run) {
            // The index is rewritten before the timer starts, because recovery adds the missing
            // records and the next run needs them missing again.
            writeIndex(month, logs, missing, time);
            const auto start = Clock::now();
            const int recovered = kernel::recoverChatLogRecords(now);
            runs.push_back(msSince(start));
            // A wrong count is reported but the run is still timed and kept.
            if (recovered != missing) std::printf("  expected %d records, wrote %d\n", missing, recovered);
        }
        std::printf("  without a record: %5d   %8.1f ms\n", missing, median(runs));
    }
    // The work space is closed before its folder is removed.
    kernel::closeWorkSpace();
    std::filesystem::remove_all(base);
    return 0;
}
