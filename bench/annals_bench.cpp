// The chat-log viewer over a large month: a month index of 100,000 records and 1,000 chat
// logs are generated, then the viewer program runs as the web server runs it (one
// process a request) for the result list's first page and page 500, a staff member's
// list, a call's details and chat log, and the CSV export. Prints wall time and CPU time
// (user and system; medians of the runs) and the peak resident memory of each request;
// "empty" is a request that ends at once, the floor of all three.
//
//   annals_bench [records] [runs] [keep]   (defaults 100000 and 5; "keep" leaves the work
//                                          space in $TMPDIR for profiling and names it)
#include "Cgi/sign_in.h"
#include "figure_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using nalo::bench::FigureLine;

constexpr int kChatLogs = 1000;
constexpr int kLinesPerChatLog = 40;
constexpr int kYear = 2024;
constexpr int kMonth = 5;

struct Space {
    fs::path root;
    fs::path program;
    std::string operatorCookie;
    std::string staffCookie;
    std::uintmax_t indexBytes = 0;
};

long long timeOf(int day, int second) {
    std::tm local{};
    local.tm_year = kYear - 1900;
    local.tm_mon = kMonth - 1;
    local.tm_mday = day;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&local));
}

std::string staffId(int n) { return "staff" + std::to_string(n); }

// A record like the server's: callers and staff members of a busy site, a tenth of the
// calls transferred once, most keeping their chat log. Log numbers rise with the calls'
// creation; records come in the order the calls end, so neighbours are out of order.
std::string record(int logNumber, int records, std::mt19937& random) {
    const int day = 1 + static_cast<int>(static_cast<long long>(logNumber - 1) * 31 / records);
    const long long created = timeOf(day, static_cast<int>(random() % 80000));
    const long long ended = created + 60 + random() % 1800;
    const bool toGroup = random() % 3 == 0;
    const std::string answerer = staffId(static_cast<int>(random() % 50));
    std::string line = std::to_string(logNumber) + "," + std::to_string(created) + "," + std::to_string(ended) +
                       ",1," + std::to_string(ended + 31 * 86400) + ",,,,,,visitor" +
                       std::to_string(random() % 20000) + ",0,\"Visitor\",\"\x82\xB2\x91\x8A\x92\x6B: order " +
                       std::to_string(random() % 100000) + "\",203.0.113." + std::to_string(random() % 250) +
                       ",,,,,," + (toGroup ? "support/,\"Support desk\"," : ",\"\",") + answerer + ",\"" + answerer +
                       "\",192.0.2." + std::to_string(random() % 250) + ",,,,,,";
    if (random() % 10 == 0) {
        const std::string next = staffId(static_cast<int>(random() % 50));
        line += std::to_string(ended - 30) + "," + std::to_string(logNumber + records) + ",support/,\"Support desk\"," +
                next + ",\"" + next + "\",192.0.2.77,,,,";
    } else {
        line += ",,,,,,,,,,";
    }
    for (int block = 1; block < 5; ++block) line += ",,,,,,,,,,";
    return line + "\r\n";
}

void writeMonth(const fs::path& folder, int records) {
    std::mt19937 random(7);
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(records));
    for (int number = 1; number <= records; ++number) lines.push_back(record(number, records, random));
    for (std::size_t i = 0; i + 8 < lines.size(); i += 8)  // calls end out of their order
        std::shuffle(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(i + 8), random);
    std::ofstream index(folder / "Annals.log", std::ios::binary);
    for (const std::string& line : lines) index << line;

    for (int log = 0; log < kChatLogs; ++log) {
        const int number = 1 + log * (records / kChatLogs);
        char name[32];
        std::snprintf(name, sizeof name, "%010d.log", number);
        std::ofstream chat(folder / name, std::ios::binary);
        for (int line = 1; line <= kLinesPerChatLog; ++line) {
            const std::string sender = line % 2 ? "visitor1" : staffId(log % 50);
            chat << line << "," << timeOf(1, line * 20) << "," << sender << ",,\"" << sender
                 << "\",,,,\"message number " << line << " of this call, with some words to read\"\r\n";
        }
    }
}

Space makeSpace(int records) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/nalo-annals-bench-XXXXXX";
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp in " + name);
    Space space;
    space.root = name;
    fs::create_directories(space.root / "Profile/User");
    fs::copy(fs::path(NALO_SOURCE_DIR) / "WorkSpace/Web", space.root / "Web", fs::copy_options::recursive);
    space.program = space.root / "Web/admin/annals/annals.cgi";
    fs::create_symlink(NALO_ANNALS_PATH, space.program);
    std::ofstream(space.root / "Profile/Administrator.ini") << "admin\r\n";
    fs::create_directories(space.root / "Profile/User" / staffId(7));
    std::ofstream(space.root / "Profile/User" / staffId(7) / "Property.ini") << "[UserInfo]\r\nUserType=1\r\n";
    const nalo::cgi::SignInTokens tokens((space.root / "Profile/").string());
    const auto cookie = [&](std::string_view name, std::string_view id) {
        const nalo::cgi::Cookie made = nalo::cgi::signInCookie(tokens, name, id, std::chrono::hours(8));
        return made.name + "=" + made.value;
    };
    space.operatorCookie = cookie(nalo::cgi::kOperatorCookie, "admin");
    space.staffCookie = cookie(nalo::cgi::kStaffCookie, staffId(7));
    const fs::path month = space.root / "Log/2024/05";
    fs::create_directories(month);
    // Written by a child: the requests, forked from this process, start with its memory
    // in their peak resident size, which must stay small.
    const pid_t writer = ::fork();
    if (writer == 0) {
        writeMonth(month, records);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("writing the month failed");
    space.indexBytes = fs::file_size(month / "Annals.log");
    return space;
}

struct Run {
    double ms = 0;
    double cpuMs = 0;  // user and system time of the request
    long peakKiB = 0;
    std::size_t outputBytes = 0;
};

// One request, as the web server makes it; the answer is read and counted.
Run runRequest(const Space& space, const std::string& query, const std::string& cookie) {
    int output[2];
    if (::pipe(output) != 0) throw std::runtime_error("pipe");
    const std::string program = space.program.string();
    std::vector<std::string> environment = {"REQUEST_METHOD=GET", "QUERY_STRING=" + query, "HTTP_COOKIE=" + cookie,
                                            "REMOTE_ADDR=127.0.0.1"};
    if (const char* tz = std::getenv("TZ")) environment.push_back(std::string("TZ=") + tz);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], 1);
        ::close(output[0]);
        ::execve(program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    Run run;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) run.outputBytes += static_cast<std::size_t>(got);
    ::close(output[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    run.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    return run;
}

void measure(const Space& space, const char* name, const std::string& query, const std::string& cookie, int runs) {
    std::vector<Run> all;
    for (int i = 0; i < runs; ++i) all.push_back(runRequest(space, query, cookie));
    std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.ms < b.ms; });
    const Run& median = all[all.size() / 2];
    long peak = 0;
    std::vector<double> cpu;
    for (const Run& run : all) {
        peak = std::max(peak, run.peakKiB);
        cpu.push_back(run.cpuMs);
    }
    std::sort(cpu.begin(), cpu.end());
    FigureLine("annals")
        .add("request", name)
        .add("ms", median.ms, 1)
        .add("cpu_ms", cpu[cpu.size() / 2], 1)
        .add("peak_kib", peak)
        .add("index_kib", static_cast<long>(space.indexBytes / 1024))
        .addQuotient("memory_per_index", static_cast<double>(peak) * 1024, static_cast<double>(space.indexBytes), 2)
        .add("output_bytes", static_cast<long>(median.outputBytes))
        .print();
}

} // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const Space space = makeSpace(records);
    const std::string month = "year=2024&month=05&sday=1&eday=31&userid=&saved=0";
    const int middle = records / 2 + 1 - (records / 2) % (records / kChatLogs);  // a call with a chat log
    const std::string id = std::to_string(middle);
    measure(space, "empty", "command=none", space.operatorCookie, runs);
    measure(space, "search_page0", "command=search&" + month, space.operatorCookie, runs);
    measure(space, "search_page500",
            "command=search&" + month + "&page=500&count=" + std::to_string(records) + "&p500=5001",
            space.operatorCookie, runs);
    measure(space, "search_staff", "command=search&" + month, space.staffCookie, runs);
    measure(space, "info", "command=info&year=2024&month=05&id=" + id, space.operatorCookie, runs);
    measure(space, "log", "command=log&year=2024&month=05&id=" + id, space.operatorCookie, runs);
    measure(space, "csv", "command=csv&" + month, space.operatorCookie, runs);
    if (argc > 3 && std::string_view(argv[3]) == "keep") {
        std::printf("# work space kept: %s\n# operator cookie: %s\n", space.root.c_str(), space.operatorCookie.c_str());
        return 0;
    }
    std::error_code ignored;
    fs::remove_all(space.root, ignored);
    return 0;
}
