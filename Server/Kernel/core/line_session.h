#pragma once
#include "Kernel/core/input_decoder.h"
#include "Kernel/core/receive_ring.h"
#include "Kernel/core/session_phase.h"
#include "Platform/tcp_connection.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <sys/types.h>

namespace nalo::kernel {

// One client of the line protocol: a network connection, a relay session driven by
// the automation interface, or an agent. Holds the connection's record (phase, ids,
// byte counts, login-record slot), its input ring and code-set state.
class LineSession : public platform::ConnectionOwner {
public:
    // The unsent output at which a connection that does not read is given up.
    static constexpr std::size_t kMaxUnsentOutput = 1 << 20;

    LineSession() { reset(); }
    ~LineSession() override;
    LineSession(const LineSession&) = delete;
    LineSession& operator=(const LineSession&) = delete;

    virtual void reset();
    void attachConnection(std::shared_ptr<platform::TcpConnection> connection);
    void makeRelay(std::string peerAddress);
    void makeAgent(std::string agentId);
    void connectedStep();

    // The one way a line reaches a client: 1 sent or queued, 0 the connection failed
    // (and is closed).
    int send(std::string_view text);
    // Closes the connection (if any) and runs the closed step.
    void close();
    // Closes the connection without the closed step: the record is simply dropped.
    void discard();
    // Injects a line as if received (relay and agent sessions).
    void deliverLine(std::string_view line);
    // Moves queued relay output to the end of `out`: all of it when it fits in `limit`
    // bytes, else as many whole lines as fit (a cut line when not even one fits); the rest
    // stays queued for the next take.
    void takeOutput(std::string& out, std::size_t limit);

    // Record fields.
    Phase phase = Phase::New;
    std::string peerAddress;
    std::string userId;
    std::string password;
    std::string clientInformation;
    std::time_t connectTime = 0;
    std::time_t disconnectTime = 0;
    std::uint32_t lastActivity = 0;
    int passwordAttempts = 0;
    std::int64_t bytesReceived = 0;
    std::int64_t bytesSent = 0;
    off_t loginRecordPosition = -1;
    SessionKind kind = SessionKind::Network;
    std::string relayKey;

    bool hasConnection() const { return connection_ != nullptr; }
    // A command of this session waits for a file locked by another process.
    bool parked() const { return held_ && held_->waiting; }
    // An open network connection, or a live relay or agent session.
    bool isOpen() const;
    const InputDecoder& decoder() const { return decoder_; }
    std::size_t pendingOutput() const { return outputQueue_.size(); }

protected:
    // A logged-in session leaves the server: presence, calls, figures.
    virtual void leaveServer() {}
    // Runs one received command line; false when it met a file locked by another process
    // before it changed anything, so that it must run again later. On the last try it
    // fails instead.
    virtual bool dispatch(const std::string& line, bool lastTry) = 0;
    // Runs close() once the current event has been handled, unless the session is gone.
    virtual void closeAfterThisEvent() = 0;
    // Calls retryParkedLine(serial) after `delay`, unless the session is gone by then.
    virtual void retryLater(std::chrono::milliseconds delay, std::uint64_t serial) = 0;
    // The parked command's next try is due (for the park numbered `serial`).
    void retryParkedLine(std::uint64_t serial);

private:
    void onReceived(std::string_view bytes) override;
    void onConnectionLost() override;
    void takeLines();
    bool pushToRing(std::string_view bytes);
    void closedStep();
    void tellRelayClosed();
    int sendOverConnection(std::string_view text);
    int queueRelayOutput(std::string_view text);
    void closeSoon();
    void runLine(const std::string& line);
    void park(const std::string& line);
    void resumeInput();

    std::shared_ptr<platform::TcpConnection> connection_;
    ReceiveRing ring_;
    InputDecoder decoder_;
    std::string outputQueue_;
    bool open_ = false;     // relay and agent sessions: not yet closed
    bool closing_ = false;  // a send failed or stalled: the closed step comes after the current event

    // A parked command and the input held behind it (the connection's reading paused)
    // until the line has run again. Made only when a command parks: most sessions never
    // need it.
    struct HeldInput {
        bool waiting = false;  // the parked line has yet to run
        std::string line;
        std::chrono::steady_clock::time_point since;
        std::chrono::milliseconds step{0};
        std::string bytes;                 // received, not yet decoded
        std::string decoded;               // decoded, but the ring was full
        std::vector<std::string> lines;    // delivered lines (relay sessions)
        std::size_t nextLine = 0;
        bool empty() const { return bytes.empty() && decoded.empty() && nextLine == lines.size(); }
    };
    std::unique_ptr<HeldInput> held_;
    std::uint64_t parkSerial_ = 0;  // numbers the parks, so a stale retry is told apart
};

} // namespace nalo::kernel
