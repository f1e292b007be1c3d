/*
 * Builds a server work space for the benchmarks: a settings file that puts every listener on
 * loopback with port 0, a list of numbered users with their own profile files, and optionally a
 * room with a logon limit and an echoing agent. A fresh temporary folder is owned and removed on
 * destruction. A given folder is reused when its marker file matches the layout, rebuilt when it
 * is missing, empty or an earlier bench space, and never removed. The settings file is rewritten
 * on each construction.
 */
#include "bench_work_space.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace nalo::bench {

namespace fs = std::filesystem;

namespace {

// Written as the first line of every list and member file built here.
constexpr const char* kListHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";
constexpr const char* kLayoutFile = "bench-layout.txt";

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Any change in the layout changes this text, so a reused folder built for another layout is
// rebuilt.
std::string layoutText(const WorkSpaceLayout& layout) {
    return "users=" + std::to_string(layout.users) + " party=" + std::to_string(layout.partyLimit) +
           " agent=" + std::to_string(layout.agentCalls) + " properties=1\n";
}

// The process id and the counter keep names apart across spaces of one process and across
// processes running at once.
fs::path freshFolder() {
    static std::atomic<int> counter{0};
    return fs::temp_directory_path() /
           ("nalo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

} // namespace

BenchWorkSpace::BenchWorkSpace(const WorkSpaceLayout& layout) : root_(freshFolder()), owned_(true) {
    // Clears anything left by an earlier process that had the same id.
    fs::remove_all(root_);
    build(layout);
}

BenchWorkSpace::BenchWorkSpace(const WorkSpaceLayout& layout, const fs::path& root) : root_(root), owned_(false) {
    std::ifstream marker(root_ / kLayoutFile);
    const std::string wanted = layoutText(layout);
    // Reads one byte more than expected, so a longer marker that merely starts with the wanted
    // text does not match. A 40-byte wanted text against a 45-byte marker reads 41 bytes and
    // differs.
    std::string found(wanted.size() + 1, '\0');
    marker.read(found.data(), static_cast<std::streamsize>(found.size()));
    // A missing marker reads as empty.
    found.resize(static_cast<std::size_t>(marker.gcount()));
    if (found != wanted) {
        // Only a folder that is missing, empty or an earlier bench work space is rewritten.
        if (found.empty() && fs::exists(root_) && !fs::is_empty(root_))
            throw std::runtime_error(root_.string() + " is not empty and holds no bench work space");
        fs::remove_all(root_);
        build(layout);
    }
    writeSettings(layout);  // also drops the port of the previous run
}

BenchWorkSpace::~BenchWorkSpace() {
    if (!owned_) return;
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// Zero-padded to six digits, so index 42 gives user000042 and name order follows index order up to
// 999999.
std::string BenchWorkSpace::userId(int index) {
    char id[32];
    std::snprintf(id, sizeof id, "user%06d", index);
    return id;
}

// Port 0 lets the server pick free ports; it records the port it bound.
void BenchWorkSpace::writeSettings(const WorkSpaceLayout& layout) {
    // The automation API on a free loopback port too; the server creates its token.
    std::string settings = "[SeverInfo]\r\nAdminServerName=127.0.0.1\r\nAdminPortNumber=0\r\nCodeset=4\r\n"
                           "[Automation]\r\nAddress=127.0.0.1\r\nPort=0\r\n[WebChat]\r\nAddress=127.0.0.1\r\nPort=0\r\n";
    if (layout.agentCalls > 0) settings += "[Agent]\r\nMaxRunning=" + std::to_string(layout.agentCalls) + "\r\n";
    writeFile(root_ / "Profile" / "SeverInfo.ini", settings);
}

// One agent whose session limit is the number of calls, running a script that answers each chat
// with the text plus "!".
void BenchWorkSpace::buildAgent(int calls) {
    const fs::path agents = root_ / "Profile" / "Agent";
    fs::create_directories(agents / kAgentId);
    writeFile(agents / "AgentInfo.ini", std::string(kListHeader) + kAgentId + "\r\n");
    writeFile(agents / kAgentId / "Property.ini", "[UserInfo]\r\nUserHandleName=Echo\r\nUserSessionType=1\r\n"
                                                  "UserMaxSession=" + std::to_string(calls) + "\r\n");
    writeFile(agents / kAgentId / "Script.txt", "Do\r\n  t = GetChat\r\n  SetChat(t + \"!\")\r\nLoop\r\n");
}

void BenchWorkSpace::build(const WorkSpaceLayout& layout) {
    const fs::path users = root_ / "Profile" / "User";
    fs::create_directories(users);
    writeSettings(layout);
    std::string list = kListHeader;
    // Each user appears in the list as "id,id,0".
    for (int i = 0; i < layout.users; ++i) {
        const std::string id = userId(i);
        list += id + "," + id + ",0\r\n";
        fs::create_directory(users / id);
        writeFile(users / id / "Member.ini", kListHeader);
        writeFile(users / id / "184.ini", kListHeader);
        // A registered user has a profile; the server only changes its presence keys.
        writeFile(users / id / "Property.ini", "[UserInfo]\r\nUserHandleName=" + id +
                                                   "\r\nUserLogin=0\r\nUserStateCode=0\r\nUserStateString=\r\n");
    }
    writeFile(users / "UserInfo.ini", list);
    if (layout.partyLimit > 0) {
        const fs::path party = root_ / "Profile" / "Party";
        fs::create_directories(party / "room");
        writeFile(party / "PartyInfo.ini", std::string(kListHeader) + "room\r\n");
        writeFile(party / "room" / "Member.ini", kListHeader);
        writeFile(party / "room" / "Property.ini",
                  "[UserInfo]\r\nUserName=Room\r\nMaximLogon=" + std::to_string(layout.partyLimit) + "\r\n");
    }
    if (layout.agentCalls > 0) buildAgent(layout.agentCalls);
    // Written last, so a build that stops early leaves no marker, and a later reuse of that
    // non-empty folder throws.
    writeFile(root_ / kLayoutFile, layoutText(layout));
    // On disk before any run, so that no run shares the disk with the write-back of
    // thousands of new files.
    ::sync();
}

} // namespace nalo::bench
