#include "Kernel/conversation/chat_log.h"

#include "Kernel/conversation/call.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log_paths.h"
#include "Kernel/core/settings.h"
#include "Platform/clock.h"
#include "Platform/ini.h"
#include "Platform/message_loop.h"

#include <cerrno>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace nalo::kernel {
namespace {

using State = ChatLogHandle::State;

constexpr mode_t kNewFileMode = 0644;

bool loggingSwitch(const char* key) { return settings::readInt("LogFile", key, 1) != 0; }

// Creates (or truncates) the chat log and keeps other processes out while it is open:
// the viewer reads only the logs of ended calls. -1 when that fails.
int createChatLog(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return -1;
    // Truncated only once the lock is ours, so a reader never sees the file emptied.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // a lost line does not stop the call
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

std::optional<std::string> readFromStart(int fd) {
    std::string content;
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, offset);
        if (count == 0) return content;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
}

void writePending(ChatLogHandle& log) {
    if (log.state == State::Open) writeAll(log.fd, log.pending);
    log.pending.clear();
}

// Lines reach a chat log in batches: one write for all the lines of a call that came
// within kBatchDelay, or at once when kBatchBytes have gathered. The file stays locked
// while the call runs, so nobody reads it in between; the call's own reading of its
// log adds the batch, and closing the log writes it.
constexpr std::chrono::milliseconds kBatchDelay{200};
constexpr std::size_t kBatchBytes = 16384;

class PendingChatLogs {
public:
    void add(const Call& call) {
        callIds_.push_back(call.id);
        if (!timer_.running()) timer_.start();
    }

private:
    void writeAll() {
        timer_.stop();
        std::vector<int> callIds;
        callIds.swap(callIds_);
        for (const int callId : callIds)
            if (Call* call = calls().find(callId)) writePending(call->chatLog);
    }

    std::vector<int> callIds_;
    platform::PeriodicTimer timer_{platform::MessageLoop::instance(), kBatchDelay, [this] { writeAll(); }};
};

PendingChatLogs& pendingChatLogs() {
    static PendingChatLogs instance;
    return instance;
}

// Closes the chat log; a log that is not kept goes, and a call that never had one
// shows keep flag 0. Once closed, the call logs no more.
void closeChatLog(Call& call) {
    writePending(call.chatLog);
    if (call.chatLog.state == State::Open) {
        ::close(call.chatLog.fd);
        if (call.keepFlag == 0) ::unlink(chat_log_paths::chatLogPath(call.created, call.logNumber).c_str());
    } else {
        call.keepFlag = 0;
    }
    call.chatLog.fd = -1;
    call.chatLog.state = State::Disabled;
}

} // namespace

std::optional<int> issueLogNumber() { return profiles().nextNumber(chat_log_paths::kCounterName, "LogInfo", "ID"); }

void appendToChatLog(Call& call, std::string_view line) {
    ChatLogHandle& log = call.chatLog;
    if (log.state == State::Disabled) return;
    if (log.state == State::NotOpened) {
        log.fd = loggingSwitch("Annals") ? createChatLog(chat_log_paths::chatLogPath(call.created, call.logNumber)) : -1;
        log.state = log.fd < 0 ? State::Disabled : State::Open;
        if (log.state == State::Disabled) return;
    }
    if (log.pending.empty()) pendingChatLogs().add(call);
    log.pending.append(line);
    if (log.pending.size() >= kBatchBytes) writePending(log);
}

std::optional<std::string> readChatLog(const Call& call) {
    if (call.chatLog.state != State::Open) return std::nullopt;
    std::optional<std::string> text = readFromStart(call.chatLog.fd);
    if (text) text->append(call.chatLog.pending);
    return text;
}

void writeEndOfCallRecord(Call& call) {
    closeChatLog(call);
    if (call.logNumber == 0) return;  // written before
    if (loggingSwitch("LoginLog")) {
        const std::string record = monthIndexRecord(call, platform::clock::now());
        profiles().appendRecord(chat_log_paths::monthIndexPath(call.created), record);
    }
    call.logNumber = 0;
}

} // namespace nalo::kernel
