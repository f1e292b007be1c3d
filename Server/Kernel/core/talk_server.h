#pragma once
#include "Kernel/core/work_space.h"
#include "Kernel/core/session_index.h"
#include "Kernel/core/slot_table.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/tick_jobs.h"
#include "Platform/message_loop.h"
#include "Platform/tcp_listener.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nalo::kernel {

// What the host is told of relay sessions, on the loop thread, in the middle of the event
// that caused it: the observer notes what happened and does its work after the event.
class RelayObserver {
public:
    virtual ~RelayObserver() = default;
    // The relay session that holds `key` queued output.
    virtual void relayOutputQueued(std::string_view key) = 0;
    // The relay session that held `key` is closing; `rest` is the output it queued that
    // nobody took. True when the observer took it for its client: it is dropped then, and
    // the key answers "#close" alone from now on.
    virtual bool relayClosed(std::string_view key, std::string_view rest) = 0;
};

// Bytes the server has received and sent, for the traffic log.
struct TrafficCounters {
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
};

// The one chat server: the listener, the session table and the tick. Everything runs
// on the message loop's thread.
class TalkServer {
public:
    TalkServer();
    ~TalkServer();

    int start();
    int pause();
    int shutdown();
    int stop();
    void tick();

    bool running() const { return running_; }
    // Paused by pause() (by the operator or the service hours), not yet continued.
    bool paused() const { return paused_; }
    bool multiServer() const { return multiServer_; }
    const std::string& greeting() const { return greeting_; }
    // The listener whose address and port clients and monitors are told of: the plain one,
    // or the TLS one when the plain port is switched off.
    const platform::TcpListener& listener() const { return plainPortOff() ? tlsListener_ : listener_; }
    // Every listener the settings ask for is open (and at least one is asked for).
    bool listening() const;
    std::time_t startTime() const { return startTime_; }

    // Sessions.
    std::size_t sessionSlots() const { return sessions_.size(); }
    TalkSession* session(std::size_t number) const { return sessions_.at(number); }
    // The session that the handle names, or nullptr when its slot is free or holds
    // another session.
    TalkSession* session(SessionHandle handle) const {
        TalkSession* found = handle.number < 0 ? nullptr : sessions_.at(static_cast<std::size_t>(handle.number));
        return found && found->handle() == handle ? found : nullptr;
    }
    TalkSession& createSession();
    // Runs the job on the loop thread after the current event, for the session the handle
    // names; nothing happens when that session is gone meanwhile (its slot may hold
    // another session by then).
    void later(SessionHandle handle, std::function<void(TalkSession&)> job);
    // The same after `delay`.
    void after(std::chrono::milliseconds delay, SessionHandle handle, std::function<void(TalkSession&)> job);
    // Frees the session's slot. The record itself lives on until the current event
    // has been handled, so a handler that still holds it is safe.
    void destroySession(TalkSession& session);
    // Frees the slot of a session that waited for its connection key, closing its
    // connection without touching its login record.
    void discardSession(TalkSession& session);
    // Called by a session's closed step: its record is freed unless it still waits for
    // its connection key.
    void sessionClosed(LineSession& session);
    // Every session that takes a user id is noted, so that sessionsOf finds it, and
    // every contact list it takes, so that sessionsListing finds it.
    void noteUserId(const TalkSession& session);
    void noteContactList(const TalkSession& session);
    // The sessions whose user id equals `id` ignoring case, in slot order.
    std::vector<TalkSession*> sessionsOf(std::string_view id);
    // The sessions whose contact list holds `id`, in slot order.
    std::vector<TalkSession*> sessionsListing(std::string_view id);

    // The web clients' polling form of the protocol (relay_exchange.cpp). An empty or
    // non-numeric key opens a relay session and answers its key; the key of a live relay
    // session passes `line` to it and answers its queued output, at most `limit` bytes
    // (the rest waits for the next exchange); any other key answers "#close\r\n".
    // Always returns 0.
    static constexpr std::size_t kRelayAnswerLimit = 51199;
    int relayExchange(std::string_view key, std::string_view line, std::string_view clientAddress,
                      std::string& output, std::size_t limit = kRelayAnswerLimit);

    // The live relay session that holds `key` (compared in constant time), or nullptr.
    TalkSession* relaySession(std::string_view key) const;
    // The first live, logged-in relay session of the user `id` (ignoring case), or nullptr.
    TalkSession* loggedInRelaySession(std::string_view id);
    // Moves all the queued output of the live relay session that holds `key` to `output`,
    // without counting as the client's activity; false when no live session holds it.
    bool takeRelayOutput(std::string_view key, std::string& output);
    // One observer at most; nullptr removes it.
    void setRelayObserver(RelayObserver* observer) { relayObserver_ = observer; }
    RelayObserver* relayObserver() const { return relayObserver_; }

    // Writes `Logon`, `Session` and `Disk` of [Monitor].
    void writeStatusFigures();

    void setTickJob(TickJob job, TickJobFunction function) { tickJobs_[static_cast<int>(job)] = function; }

    FolderOverrides folderOverrides;
    // Agents listed to every user, in agent-list order.
    std::vector<std::string> helperAgents;
    TrafficCounters traffic;
    int loggedOnFigure = 0;
    int conversationFigure = 0;
    int nextConversationNumber = 1;

private:
    void openRelaySession(std::string_view clientAddress, std::string& output);
    std::vector<TalkSession*> sessionsByNumber(const std::vector<std::uint32_t>& numbers) const;
    void readServerSettings();
    void buildGreeting();
    bool plainPortOff() const { return port_ == kPlainPortOff; }
    bool tlsWanted() const { return tlsPort_ != 0; }
    void openListeners();
    void openPlainListener();
    void openTlsListener();
    void accept(std::shared_ptr<platform::TcpConnection> connection);
    void closeAllSessions();
    void buryLater(std::unique_ptr<TalkSession> session);

    bool running_ = false;
    bool paused_ = false;
    bool multiServer_ = false;
    std::string serverName_;
    // AdminPortNumber that switches the plain listener off.
    static constexpr int kPlainPortOff = -1;
    int port_ = 2222;
    int tlsPort_ = 0;  // 0: no TLS listener
    std::string tlsCertificate_;
    std::string tlsPrivateKey_;
    std::string greeting_;
    std::time_t startTime_ = 0;
    platform::TcpListener listener_;
    platform::TcpListener tlsListener_;
    std::unique_ptr<platform::PeriodicTimer> timer_;
    SlotTable<TalkSession> sessions_;
    SessionIndex userIndex_;
    SessionIndex watcherIndex_;
    std::size_t watchersAtRebuild_ = 0;
    std::vector<std::unique_ptr<TalkSession>> graveyard_;
    // The generation of the newest session; bumped for every session created.
    std::uint32_t lastGeneration_ = 0;
    std::array<TickJobFunction, static_cast<int>(TickJob::Count)> tickJobs_{};
    RelayObserver* relayObserver_ = nullptr;
};

// The process's server.
TalkServer& server();

// The kernel's version text, e.g. "1.00.001".
const char* versionText();

} // namespace nalo::kernel
