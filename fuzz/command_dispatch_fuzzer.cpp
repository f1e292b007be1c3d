// The command dispatch of the whole kernel, in process, on a copy of the demo work
// space. The input is command lines for up to four sessions: a line "@1" turns to
// session 1 (sessions 0 to 3; lines go to session 0 until the first turn). A session
// that closed is connected again by its next line. One kernel serves every input, and
// each starts from the same state: the input's sessions and calls are destroyed, the
// work space's files are put back, and call numbers start again at 1. Replies must be
// whole lines ending in CR LF.
#include "Kernel/conversation/call_table.h"
#include "Kernel/core/talk_server.h"
#include "Platform/ini.h"
#include "Platform/message_loop.h"
#include "fuzz_work_space.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace nalo::kernel;
namespace platform = nalo::platform;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr std::size_t kSessions = 4;

// Lines end in CR LF, and CR stands nowhere else.
bool wholeLines(std::string_view output) {
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\r' && (i + 1 == output.size() || output[i + 1] != '\n')) return false;
        if (output[i] == '\n' && (i == 0 || output[i - 1] != '\r')) return false;
    }
    return output.empty() || output.ends_with("\r\n");
}

class FuzzedKernel {
public:
    FuzzedKernel() : files_(nalo::fuzz::readFolder(NALO_DEMO_WORK_SPACE "/Profile")) {
        // Shift_JIS clients: the fuzzer's bytes reach the dispatcher as they are.
        std::string& settings = files_["SeverInfo.ini"];
        settings = platform::ini::withValues(settings, "SeverInfo",
                                             {{"AdminServerName", "127.0.0.1"}, {"AdminPortNumber", "0"}, {"Codeset", "4"}});
        server().folderOverrides = {"/nonexistent/vesk.Ini", workSpace_.root()};
        // The tick's jobs go by the clock; an input's run must not depend on when it runs.
        for (int job = 0; job < static_cast<int>(TickJob::Count); ++job)
            server().setTickJob(static_cast<TickJob>(job), nullptr);
        putFilesBack();
        server().start();
    }

    void begin() {
        putFilesBack();
        server().nextConversationNumber = 1;
    }

    void end() {
        for (SessionHandle& handle : handles_) {
            if (TalkSession* session = server().session(handle)) server().destroySession(*session);
            handle = SessionHandle{};
        }
        calls().destroyAll();
        runPostedJobs();
    }

    void deliver(std::size_t sessionIndex, std::string_view bytes) {
        TalkSession* session = server().session(handles_[sessionIndex]);
        if (!session) session = &connect(sessionIndex);
        if (trace_) std::fprintf(stderr, "%d> %.*s", session->number(), static_cast<int>(bytes.size()), bytes.data());
        static_cast<platform::ConnectionOwner&>(*session).onReceived(bytes);
        runPostedJobs();
        std::string output;
        for (const SessionHandle handle : handles_) {
            if (TalkSession* open = server().session(handle)) {
                open->takeOutput(output, SIZE_MAX);
                if (trace_ && !output.empty()) std::fprintf(stderr, "%d< %s", handle.number, output.c_str());
                check(wholeLines(output));
            }
        }
    }

private:
    TalkSession& connect(std::size_t sessionIndex) {
        TalkSession& session = server().createSession();
        session.makeRelay("127.0.0.1");
        session.connectedStep();
        handles_[sessionIndex] = session.handle();
        return session;
    }

    // What the loop would run after the current event: closes, the graveyard.
    static void runPostedJobs() { platform::MessageLoop::instance().context().poll(); }

    // The logs go; of the profile folder's entries, those the input added go and the
    // files it replaced or removed are written again (the store rewrites a file by
    // renaming a new one over it: the entry's inode changes).
    void putFilesBack() {
        std::filesystem::remove_all(workSpace_.log());
        std::filesystem::create_directories(workSpace_.log());
        const nalo::fuzz::FolderEntries now = nalo::fuzz::folderEntries(workSpace_.profile());
        if (!written_.empty() && now == written_) return;
        for (const auto& [path, inode] : now)
            if (!written_.contains(path)) std::filesystem::remove_all(path);
        for (const auto& [relative, bytes] : files_) {
            const std::string path = workSpace_.profile() + relative;
            const auto found = now.find(path);
            const auto wrote = written_.find(path);
            if (found == now.end() || wrote == written_.end() || found->second != wrote->second)
                workSpace_.writeProfileFile(relative, bytes);
        }
        written_ = nalo::fuzz::folderEntries(workSpace_.profile());
    }

    nalo::fuzz::FuzzWorkSpace workSpace_;
    std::map<std::string, std::string> files_;
    nalo::fuzz::FolderEntries written_;
    std::array<SessionHandle, kSessions> handles_{};
    // NALO_FUZZ_TRACE=1 shows every reply on the standard error (reading a crash).
    const bool trace_ = std::getenv("NALO_FUZZ_TRACE") != nullptr;
};

// "@N" on a line of its own: the session the next lines go to.
bool isTurn(std::string_view line, std::size_t& sessionIndex) {
    if (line.size() != 2 || line[0] != '@' || line[1] < '0' || line[1] >= '0' + static_cast<int>(kSessions))
        return false;
    sessionIndex = static_cast<std::size_t>(line[1] - '0');
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The kernel says where it listens on standard output at every start.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzedKernel kernel;
    kernel.begin();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t sessionIndex = 0;
    while (!input.empty()) {
        const std::size_t feed = input.find('\n');
        const std::size_t length = feed == std::string_view::npos ? input.size() : feed + 1;
        const std::string_view line = input.substr(0, length);
        input.remove_prefix(length);
        const std::string_view text = line.substr(0, line.find_last_not_of("\r\n") + 1);
        if (!isTurn(text, sessionIndex)) kernel.deliver(sessionIndex, line);
    }
    kernel.end();
    return 0;
}
