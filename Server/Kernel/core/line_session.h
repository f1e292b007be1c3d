#pragma once
#include "Kernel/core/input_decoder.h"
#include "Kernel/core/receive_ring.h"
#include "Kernel/core/session_phase.h"
#include "Platform/tcp_connection.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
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
    // Moves the relay output into `out` (at most `limit` bytes; the rest is dropped).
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
    // An open network connection, or a live relay or agent session.
    bool isOpen() const;
    const InputDecoder& decoder() const { return decoder_; }
    std::size_t pendingOutput() const { return outputQueue_.size(); }

protected:
    // A logged-in session leaves the server: presence, calls, figures.
    virtual void leaveServer() {}
    // Runs one received command line.
    virtual void dispatch(const std::string& line) = 0;
    // Runs close() once the current event has been handled, unless the session is gone.
    virtual void closeAfterThisEvent() = 0;

private:
    void onReceived(std::string_view bytes) override;
    void onConnectionLost() override;
    void takeLines();
    bool pushToRing(std::string_view bytes);
    void closedStep();
    int sendOverConnection(std::string_view text);
    void closeSoon();

    std::shared_ptr<platform::TcpConnection> connection_;
    ReceiveRing ring_;
    InputDecoder decoder_;
    std::string outputQueue_;
    bool open_ = false;     // relay and agent sessions: not yet closed
    bool closing_ = false;  // a send failed: the closed step comes after the current event
};

} // namespace nalo::kernel
