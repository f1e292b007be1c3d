#include "Kernel/core/line_session.h"

#include "Kernel/core/dispatcher.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/login_log.h"
#include "Kernel/core/metrics.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"
#include "Platform/files.h"
#include "Store/busy_policy.h"

namespace nalo::kernel {
namespace {
// Sessions are served on the one loop thread; they share the scratch buffers.
std::string encodedScratch;
} // namespace

LineSession::~LineSession() {
    if (connection_) connection_->close();
}

void LineSession::reset() {
    phase = Phase::New;
    held_.reset();
    ring_.clear();
    userId.clear();
    password.clear();
    connectTime = disconnectTime = 0;
    lastActivity = 0;
    passwordAttempts = 0;
    bytesReceived = bytesSent = 0;
    loginRecordPosition = -1;
    decoder_.reset(codeSetFromSetting(settings::serverInt("Codeset", kDefaultCodeSet)));
    outputQueue_.clear();
}

void LineSession::attachConnection(std::shared_ptr<platform::TcpConnection> connection) {
    connection_ = std::move(connection);
    kind = SessionKind::Network;
    connection_->start(this);
}

void LineSession::makeRelay(std::string address) {
    kind = SessionKind::Relay;
    open_ = true;
    peerAddress = std::move(address);
}

void LineSession::makeAgent(std::string agentId) {
    kind = SessionKind::Agent;
    open_ = true;
    userId = std::move(agentId);
}

bool LineSession::isOpen() const {
    return (kind == SessionKind::Network ? connection_ != nullptr : open_) && !closing_;
}

void LineSession::connectedStep() {
    metrics::counters.sessionAccepted(kind);
    const std::string relayAddress = peerAddress;
    reset();
    if (!server().running()) {
        sendError(*this, ErrorCode::ServiceStopped);
        return;
    }
    connectTime = platform::clock::now();
    peerAddress = connection_ ? connection_->peerAddress() : relayAddress;
    lastActivity = platform::clock::tick();
    writeLoginRecord(*this);
    send(server().greeting());
    phase = Phase::Greeted;
}

int LineSession::send(std::string_view text) {
    if (commandMayRunAgain) {
        commandMayRunAgain = false;
        store::sideEffectDone();
    }
    metrics::counters.linesSent +=
        (kind == SessionKind::Relay ? open_ : kind == SessionKind::Network && connection_) && !closing_;
    if (kind == SessionKind::Relay) return queueRelayOutput(text);
    if (kind == SessionKind::Agent) return 1;
    if (!connection_ || closing_) return 0;
    return sendOverConnection(text);
}

int LineSession::sendOverConnection(std::string_view text) {
    std::string_view bytes = text;
    if (decoder_.codeSet() != CodeSet::ShiftJis) {
        encodedScratch.clear();
        encodeOutput(text, decoder_, encodedScratch);
        bytes = encodedScratch;
    }
    bytesSent += static_cast<std::int64_t>(bytes.size());
    server().traffic.sentBytes += bytes.size();
    if (connection_->send(bytes) == platform::TcpConnection::SendResult::Failed) {
        closeSoon();
        return 0;
    }
    if (connection_->unsentBytes() > kMaxUnsentOutput) {
        writeEvent(EventCode::SendStalled, userId, peerAddress);
        closeSoon();
        return 0;
    }
    return 1;
}

// A relay client that stops polling is given up like a connection that stops reading.
int LineSession::queueRelayOutput(std::string_view text) {
    if (!isOpen()) return 0;
    outputQueue_.append(text);
    if (outputQueue_.size() <= kMaxUnsentOutput) {
        if (RelayObserver* observer = server().relayObserver()) observer->relayOutputQueued(relayKey);
        return 1;
    }
    writeEvent(EventCode::SendStalled, userId, peerAddress);
    std::string().swap(outputQueue_);
    closing_ = true;
    closeAfterThisEvent();
    return 0;
}

// A send that fails must not pull calls and sessions from under the handler that is
// sending: the socket goes at once, the closed step once the current event is done.
void LineSession::closeSoon() {
    if (closing_) return;
    closing_ = true;
    connection_->close();
    closeAfterThisEvent();
}

void LineSession::close() {
    store::sideEffectDone();
    if (connection_) {
        connection_->close();
        connection_.reset();
    } else if (!open_) {
        return;  // already closed
    }
    open_ = false;
    closedStep();
}

void LineSession::discard() {
    if (connection_) connection_->close();
    connection_.reset();
    open_ = false;
}

void LineSession::onConnectionLost() { close(); }

void LineSession::closedStep() {
    if (isLoggedIn(phase)) leaveServer();
    disconnectTime = platform::clock::now();
    writeLoginRecord(*this);
    if (phase != Phase::AwaitingKey) phase = Phase::New;
    if (kind == SessionKind::Relay) tellRelayClosed();
    if (kind == SessionKind::Relay) kind = SessionKind::Network;
    relayKey.clear();
    server().sessionClosed(*this);
}

// The host hears of the end while the key still names the session, with what is left.
void LineSession::tellRelayClosed() {
    RelayObserver* observer = server().relayObserver();
    if (!observer || relayKey.empty()) return;
    std::string rest;
    takeOutput(rest, kMaxUnsentOutput);
    observer->relayClosed(relayKey, std::move(rest));
}

void LineSession::onReceived(std::string_view bytes) {
    bytesReceived += static_cast<std::int64_t>(bytes.size());
    server().traffic.receivedBytes += bytes.size();
    lastActivity = platform::clock::tick();
    if (parked()) {
        held_->bytes.append(bytes);
        return;
    }
    std::string decoded;  // a few bytes per input byte: stays in the small-string buffer
    while (!bytes.empty()) {
        // Plain text goes into the ring as it came; the decoder sees the rest byte by byte.
        if (parked()) {
            held_->bytes.append(bytes);
            return;
        }
        if (const std::size_t run = decoder_.passThroughRun(bytes); run > 0) {
            if (!pushToRing(bytes.substr(0, run))) return;
            bytes.remove_prefix(run);
            continue;
        }
        const auto byte = static_cast<std::uint8_t>(bytes.front());
        bytes.remove_prefix(1);
        if (byte == '\b') {
            ring_.removeLast();
            continue;
        }
        decoded.clear();
        decoder_.feed(byte, decoded);
        if (!pushToRing(decoded)) return;
    }
    takeLines();
}

// False when the session closed meanwhile.
bool LineSession::pushToRing(std::string_view bytes) {
    while (!bytes.empty()) {
        // Lines already complete go out before a full ring would drop their bytes.
        if (ring_.full()) takeLines();
        if (!isOpen()) return false;
        if (parked() && ring_.full()) {
            held_->decoded.append(bytes);
            return true;
        }
        bytes.remove_prefix(ring_.push(bytes));
    }
    return true;
}

void LineSession::takeLines() {
    std::string line;
    while (isOpen() && !parked()) {
        const ReceiveRing::Take taken = ring_.takeLine(line);
        if (taken == ReceiveRing::Take::Incomplete) break;
        if (taken == ReceiveRing::Take::Line) runLine(line);
    }
    ring_.releaseIfEmpty();
}

void LineSession::deliverLine(std::string_view line) {
    lastActivity = platform::clock::tick();
    bytesReceived += static_cast<std::int64_t>(line.size());
    if (line.empty()) return;
    if (parked())
        held_->lines.emplace_back(line);
    else
        runLine(std::string(line));
}

void LineSession::runLine(const std::string& line) {
    if (!dispatch(line, false)) park(line);
}

// The command waits for a file that another process holds: only this session waits.
// It runs again in steps that start at 1 ms and double up to 300 ms; after 3 s it runs
// a last time and fails if the file is still held.
void LineSession::park(const std::string& line) {
    if (!held_) held_ = std::make_unique<HeldInput>();
    held_->waiting = true;
    held_->line = line;
    held_->since = std::chrono::steady_clock::now();
    held_->step = std::chrono::milliseconds(platform::files::kFirstRetryStepMs);
    if (connection_) connection_->pauseReading();
    retryLater(held_->step, ++parkSerial_);
}

void LineSession::retryParkedLine(std::uint64_t serial) {
    if (!parked() || serial != parkSerial_) return;
    if (!isOpen()) {
        held_.reset();
        return;
    }
    const bool lastTry =
        std::chrono::steady_clock::now() - held_->since >= std::chrono::milliseconds(platform::files::kRetryLimitMs);
    if (!dispatch(held_->line, lastTry)) {
        held_->step = std::min(held_->step * 2, std::chrono::milliseconds(platform::files::kLongestRetryStepMs));
        retryLater(held_->step, parkSerial_);
        return;
    }
    held_->waiting = false;
    held_->line.clear();
    resumeInput();
}

// Runs what arrived while the command was parked, in order, until done or parked again.
void LineSession::resumeInput() {
    while (held_ && !held_->waiting && held_->nextLine < held_->lines.size() && isOpen()) {
        const std::string line = std::move(held_->lines[held_->nextLine++]);
        runLine(line);
    }
    if (!held_ || held_->waiting || !isOpen()) return;
    if (!held_->decoded.empty()) {
        const std::string decoded = std::move(held_->decoded);
        held_->decoded.clear();
        if (!pushToRing(decoded) || parked()) return;
    }
    takeLines();
    if (!held_ || held_->waiting || !isOpen()) return;
    if (!held_->bytes.empty()) {
        const std::string bytes = std::move(held_->bytes);
        held_->bytes.clear();
        bytesReceived -= static_cast<std::int64_t>(bytes.size());  // counted when they came
        server().traffic.receivedBytes -= bytes.size();
        onReceived(bytes);
    }
    if (!held_ || held_->waiting) return;
    if (held_->empty()) held_.reset();
    if (connection_) connection_->resumeReading();
}

void LineSession::takeOutput(std::string& out, std::size_t limit) {
    const std::size_t length = takeableOutput(outputQueue_, limit);
    out.append(outputQueue_, 0, length);
    bytesSent += static_cast<std::int64_t>(length);
    outputQueue_.erase(0, length);
    // A burst nobody fetched for a while must not keep its memory once it is fetched.
    constexpr std::size_t kKeptCapacity = 64 * 1024;
    if (outputQueue_.empty() && outputQueue_.capacity() > kKeptCapacity) std::string().swap(outputQueue_);
}

} // namespace nalo::kernel
