/*
 * Runs the chat server's life cycle on the message loop thread. start resolves folders, reads
 * settings, recovers chat log records on a first start, starts the five-second tick and opens the
 * listeners. pause closes every session and call; shutdown also closes the listeners; stop first
 * drops the timer and then closes the work space last. Accepted connections and relay sessions get
 * a table slot and a fresh generation, so handles taken earlier stop matching once the slot is
 * reused. Freed records wait in a graveyard that a posted job empties, and two indexes map user
 * ids and contact ids to slot numbers, rebuilt from the table when stale entries pile up.
 */
#include "Kernel/core/talk_server.h"

#include "Kernel/agent/agent_runtime.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/monitor_status.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/text.h"
#include "Kernel/conversation/call_control.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/conversation/chat_log_recovery.h"
#include "Kernel/conversation/server_clock.h"
#include "Kernel/conversation/service_hours_job.h"
#include "Kernel/conversation/traffic_log.h"
#include "Kernel/core/connection_keys.h"
#include "Kernel/core/idle_sweep.h"
#include "Kernel/core/login_limits.h"
#include "Kernel/directory/agent_sessions.h"
#include "Kernel/directory/expiry.h"
#include "Platform/clock.h"
#include "Platform/files.h"
#include "Platform/system_info.h"
#include "Store/busy_policy.h"

#include <cstdio>

namespace nalo::kernel {
namespace {

// Slots given to the session table and the call table at start, and added to the session table
// whenever it has no free slot.
constexpr std::size_t kTableGrowth = 100;
// Period of the timer that runs every registered tick job.
constexpr auto kTickPeriod = std::chrono::milliseconds(5000);
// readServerSettings keeps at most kServerNameBuffer - 1 = 127 characters of the server name.
constexpr std::size_t kServerNameBuffer = 128;

// A certificate or key file named in the settings: a relative path lies in the profile folder.
std::string tlsFilePath(const std::string& setting) {
    // A path that starts with '/' after its separators are normalized is used as it stands; any
    // other, such as "tls/cert.pem", is resolved below the profile folder.
    const std::string path = platform::files::normalizeSeparators(setting);
    return path.starts_with('/') ? path : settings::profilePath(path);
}

} // namespace

// The text comes from the NALO_VERSION_TEXT macro, which is fixed when the program is built.
const char* versionText() { return NALO_VERSION_TEXT; }

// Both listeners share the loop's I/O context. Each job is stored in its own TickJob slot, so tick
// runs them in the order of their TickJob values.
TalkServer::TalkServer()
    : listener_(platform::MessageLoop::instance().context()), tlsListener_(platform::MessageLoop::instance().context()) {
    setTickJob(TickJob::IdleSweep, idleSweep);
    setTickJob(TickJob::CallTimeouts, hangUpUnansweredCalls);
    setTickJob(TickJob::ServiceEndWarnings, serviceHoursJob);
    setTickJob(TickJob::HourlyExpiry, hourlyExpiryCheck);
    // This job ignores the tick count and works from the server clock's current time.
    setTickJob(TickJob::ChatLogCleanup, [](std::uint32_t) { dailyChatLogCleanup(server_clock::now()); });
    setTickJob(TickJob::TrafficLog, trafficLogJob);
    setTickJob(TickJob::AgentListReload, reloadAgentsWhenListChanged);
    setTickJob(TickJob::ConnectionKeyExpiry, expireConnectionKeys);
    setTickJob(TickJob::LoginFailureExpiry, forgetPassedLoginFailures);
}

TalkServer::~TalkServer() {
    timer_.reset();
    listener_.close();
    tlsListener_.close();
}

// Serves both a first start and a continue after pause; timer_ tells the two apart, since pause
// leaves it in place. Either way the session table is empty here, because pause hands over all its
// slots, so it gets kTableGrowth fresh null slots. The start always returns 1.
int TalkServer::start() {
    paused_ = false;
    sessions_.addNullSlots(kTableGrowth);
    calls().addNullSlots(kTableGrowth);
    loggedOnFigure = 0;
    conversationFigure = 0;
    nextConversationNumber = 1;
    // The loop thread never waits for a lock held by another process (see dispatcher).
    store::setWhenBusy(store::WhenBusy::defer);
    Folders resolved;
    // Folders come from the kernel library folder with folderOverrides applied, then the work
    // space takes ownership of them.
    resolveFolders(kernelLibraryFolder(), folderOverrides, resolved);
    openWorkSpace(std::move(resolved));
    platform::files::ensureFolder(folders().log);  // a fresh work space gets its log folder
    // Settings are read again at every start, so a continue picks up changed ports or TLS files;
    // the greeting built next depends on AdminServerCount, which is read here.
    readServerSettings();
    buildGreeting();
    monitor::writeValue("Version", versionText());
    agent::allowAgents();
    startTime_ = platform::clock::now();
    server_clock::reset();
    resetChatLogCleanup();
    // A first start may follow a server that ended abruptly; a continue (the timer runs)
    // follows a pause that wrote or queued the records of its own calls.
    if (!timer_) recoverChatLogRecords(startTime_);
    runExpiryWalk(startTime_);
    // The timer is created once only: a continue keeps the timer that went on running through the
    // pause.
    if (!timer_) {
        timer_ = std::make_unique<platform::PeriodicTimer>(platform::MessageLoop::instance(), kTickPeriod,
                                                           [this] { tick(); });
        timer_->start();
    }
    // Every tick-based clock restarts from the same tick value, so each of their periods counts
    // from this start.
    const std::uint32_t tick = platform::clock::tick();
    resetIdleSweep(tick);
    resetServiceHoursClock(tick);
    resetExpiryClock(tick);
    resetTrafficLog(tick);
    resetLoginFailures();
    writeStatusFigures();
    startAgentSessions();
    // Listeners open last; only when every wanted listener is open does openListeners mark the
    // server running.
    openListeners();
    monitor::writeValue("Ip", listener().boundAddress());
    monitor::writeValue("Port", std::to_string(listener().port()));
    return 1;
}

void TalkServer::readServerSettings() {
    // Default values: the computer name, port 2222, and TlsPort 0, which means no TLS listener. An
    // AdminServerCount of 2 or more makes the server multi-server.
    serverName_ = settings::serverText("AdminServerName", platform::computerName()).substr(0, kServerNameBuffer - 1);
    port_ = settings::serverInt("AdminPortNumber", 2222);
    tlsPort_ = settings::serverInt("TlsPort", 0);
    tlsCertificate_ = settings::serverText("TlsCertificate");
    tlsPrivateKey_ = settings::serverText("TlsPrivateKey");
    multiServer_ = settings::serverInt("AdminServerCount", 1) > 1;
}

void TalkServer::buildGreeting() {
    // The greeting says Multi Server or Single Server according to multiServer_, and ends with the
    // version and CRLF.
    greeting_ = std::string("+OK Welcome to NALO Revuduruderevo, NALO Talk") +
                (multiServer_ ? " Multi Server. " : " Single Server. ") + "Version " + versionText() + "\r\n";
}

// A listener opens only if it is wanted and not already open, so a continue after pause (which
// leaves the listeners open) does not bind it again.
void TalkServer::openListeners() {
    if (!plainPortOff() && !listener_.isOpen()) openPlainListener();
    if (tlsWanted() && !tlsListener_.isOpen()) openTlsListener();
    // With AdminPortNumber -1 and TlsPort 0 there is nothing to listen on. The case is logged and
    // printed, and listening() is false, so running_ is not set.
    if (plainPortOff() && !tlsWanted()) {
        writeEvent(EventCode::NoListenerConfigured, port_, tlsPort_);
        std::printf("NALO Talk: AdminPortNumber is %d and there is no TlsPort: no port to listen on\n", port_);
    }
    // If a wanted listener failed to open, no start event is written and running_ keeps its value;
    // the open helper has already logged the failure.
    if (listening()) {
        running_ = true;
        writeEvent(EventCode::ServerStarted, versionText());
        std::printf("NALO Talk %s: listening on %s", versionText(), listener().boundAddress().c_str());
        if (!plainPortOff()) std::printf(" port %d", listener_.port());
        if (tlsWanted()) std::printf(" TLS port %d", tlsListener_.port());
        std::printf(", work space %s\n", folders().base.c_str());
    }
    // stdout is flushed so these lines appear at once even when output is buffered.
    std::fflush(stdout);
}

void TalkServer::openPlainListener() {
    // On success, accepted connections go to accept; on failure, an event and a console line
    // report the server name and port.
    if (listener_.open(serverName_, port_, [this](auto connection) { accept(std::move(connection)); })) return;
    writeEvent(EventCode::ListenFailed, serverName_, port_);
    std::printf("NALO Talk: cannot listen on %s port %d; see the event log\n", serverName_.c_str(), port_);
}

// The certificate and key are read before the port is taken: a server that cannot
// speak TLS must not take connections on its TLS port.
void TalkServer::openTlsListener() {
    // This is the message used when a file name is missing; useTls receives the same string by
    // reference and may replace it.
    std::string error = "TlsCertificate and TlsPrivateKey must name PEM files";
    const bool named = !tlsCertificate_.empty() && !tlsPrivateKey_.empty();
    // If either name is empty, the check stops early: useTls is never called and the port is not
    // taken.
    if (!named || !tlsListener_.useTls(tlsFilePath(tlsCertificate_), tlsFilePath(tlsPrivateKey_), error)) {
        writeEvent(EventCode::TlsFilesUnusable, tlsPort_, error);
        std::printf("NALO Talk: cannot use TLS on port %d: %s; see the event log\n", tlsPort_, error.c_str());
        return;
    }
    if (tlsListener_.open(serverName_, tlsPort_, [this](auto connection) { accept(std::move(connection)); })) return;
    writeEvent(EventCode::ListenFailed, serverName_, tlsPort_);
    std::printf("NALO Talk: cannot listen on %s TLS port %d; see the event log\n", serverName_.c_str(), tlsPort_);
}

bool TalkServer::listening() const {
    // Each wanted listener must be open. For example, AdminPortNumber 2222 with TlsPort 0 needs
    // only the plain listener.
    if (plainPortOff() && !tlsWanted()) return false;
    return (plainPortOff() || listener_.isOpen()) && (!tlsWanted() || tlsListener_.isOpen());
}

void TalkServer::writeStatusFigures() { monitor::writeFigures(loggedOnFigure, conversationFigure, folders().base); }

// Stops agents, closes sessions, forgets connection keys and destroys calls, but leaves the timer
// and listeners in place for a later start. The stop event is written only if the server was
// running.
int TalkServer::pause() {
    paused_ = true;
    agent::stopAgents();
    closeAllSessions();
    forgetConnectionKeys();
    calls().destroyAll();
    conversationFigure = 0;
    monitor::clearFigures();
    if (running_) {
        running_ = false;
        writeEvent(EventCode::ServerStopped);
    }
    return 1;
}

// Sessions close while still in the table, so a close that frees its own slot through
// sessionClosed finds it. takeAll then hands over what remains, such as sessions waiting for their
// key, for burial. The indexes are emptied because every number in them is now gone.
void TalkServer::closeAllSessions() {
    for (std::size_t number = 0; number < sessions_.size(); ++number)
        if (TalkSession* session = sessions_.at(number)) session->close();
    for (auto& session : sessions_.takeAll())
        if (session) buryLater(std::move(session));
    userIndex_.clear();
    watcherIndex_.clear();
    // With 0 here, the next contact-index rebuild comes at more than 1024 entries.
    watchersAtRebuild_ = 0;
    loggedOnFigure = 0;
}

int TalkServer::shutdown() {
    // pause runs first, then the listeners close so no new connection arrives.
    pause();
    listener_.close();
    tlsListener_.close();
    return 1;
}

int TalkServer::stop() {
    // Once timer_ is null, a later start counts as a first start: it recovers chat log records and
    // makes a new timer.
    timer_.reset();
    shutdown();
    closeWorkSpace();  // queued writes get their last try
    return 1;
}

void TalkServer::tick() {
    // Every job gets the same tick value; empty slots are skipped.
    platform::MessageLoop::instance().assertOnLoopThread();
    const std::uint32_t now = platform::clock::tick();
    for (TickJobFunction job : tickJobs_)
        if (job) job(now);
}

TalkSession& TalkServer::createSession() {
    const std::size_t number = sessions_.firstFreeSlot(kTableGrowth);
    // 0 names no session; after four thousand million sessions the count starts again.
    if (++lastGeneration_ == 0) lastGeneration_ = 1;
    // The slot index becomes the session's number for life, and the generation pairs with it in
    // its SessionHandle.
    return sessions_.place(number, std::make_unique<TalkSession>(static_cast<int>(number), lastGeneration_));
}

void TalkServer::later(SessionHandle handle, std::function<void(TalkSession&)> job) {
    platform::MessageLoop::instance().post([this, handle, job = std::move(job)] {
        if (TalkSession* found = session(handle)) job(*found);
    });
}

void TalkServer::after(std::chrono::milliseconds delay, SessionHandle handle, std::function<void(TalkSession&)> job) {
    // The timer is shared with its own completion handler, which keeps it alive until it fires. An
    // error such as operation_aborted skips the job.
    auto timer = std::make_shared<platform::asio::steady_timer>(platform::MessageLoop::instance().context(), delay);
    timer->async_wait([this, timer, handle, job = std::move(job)](const boost::system::error_code& error) {
        if (error) return;
        if (TalkSession* found = session(handle)) job(*found);
    });
}

// A network session is set up like a relay session: it gets a slot, then its connection, then its
// connected step.
void TalkServer::accept(std::shared_ptr<platform::TcpConnection> connection) {
    TalkSession& session = createSession();
    session.attachConnection(std::move(connection));
    session.connectedStep();
}

// The first check makes a repeat call on an already freed session do nothing. close may free the
// slot through sessionClosed, so the slot is checked again before it is released.
void TalkServer::destroySession(TalkSession& session) {
    const auto number = static_cast<std::size_t>(session.number());
    if (sessions_.at(number) != &session) return;
    session.close();
    if (sessions_.at(number) == &session) buryLater(sessions_.release(number));
}

void TalkServer::discardSession(TalkSession& session) {
    const auto number = static_cast<std::size_t>(session.number());
    // discard takes the place of close here, so the login record is not touched.
    session.discard();
    if (sessions_.at(number) == &session) buryLater(sessions_.release(number));
}

// A session waiting for its key keeps its slot until discardSession frees it; a session already
// released is left alone, so no slot is freed twice.
void TalkServer::sessionClosed(LineSession& closed) {
    auto& session = static_cast<TalkSession&>(closed);
    const auto number = static_cast<std::size_t>(session.number());
    if (session.phase == Phase::AwaitingKey || sessions_.at(number) != &session) return;
    buryLater(sessions_.release(number));
}

void TalkServer::noteUserId(const TalkSession& session) {
    // Entries of sessions that went are dropped when met; should they pile up, the index
    // starts again from the table.
    if (userIndex_.size() > 2 * sessions_.size() + 64) {
        // With 100 slots, for example, the rebuild happens once the index holds more than 2*100+64
        // = 264 entries; only sessions that hold an id are noted again.
        userIndex_.clear();
        for (std::size_t number = 0; number < sessions_.size(); ++number)
            if (const TalkSession* other = sessions_.at(number); other && !other->userId.empty())
                userIndex_.note(other->userId, static_cast<std::uint32_t>(number));
    }
    // note skips a number already stored under the same key, so noting the same session twice adds
    // nothing.
    userIndex_.note(session.userId, static_cast<std::uint32_t>(session.number()));
}

void TalkServer::noteContactList(const TalkSession& session) {
    // The threshold grows with the size at the last rebuild: from 0 entries it is 1024, and from
    // 500 entries it is 2024.
    if (watcherIndex_.size() > 2 * watchersAtRebuild_ + 1024) {
        watcherIndex_.clear();
        for (std::size_t number = 0; number < sessions_.size(); ++number)
            if (const TalkSession* other = sessions_.at(number))
                for (const std::string& contact : other->contactList)
                    watcherIndex_.note(contact, static_cast<std::uint32_t>(number));
        watchersAtRebuild_ = watcherIndex_.size();
    }
    for (const std::string& contact : session.contactList)
        watcherIndex_.note(contact, static_cast<std::uint32_t>(session.number()));
}

std::vector<TalkSession*> TalkServer::sessionsOf(std::string_view id) {
    // An empty slot, or a user id with another folded hash, gives holdsNone, so the entry is
    // erased; an id that only shares the hash with `id` keeps its entry but is not returned.
    return sessionsByNumber(userIndex_.find(id, [this](std::uint32_t number, std::string_view wanted, std::uint64_t key) {
        const TalkSession* session = sessions_.at(number);
        if (!session || platform::sjis::foldedHash(session->userId) != key) return SessionIndex::Check::holdsNone;
        return platform::sjis::equalsIgnoreCase(session->userId, wanted) ? SessionIndex::Check::matches
                                                                        : SessionIndex::Check::holdsAnotherOfTheKey;
    }));
}

std::vector<TalkSession*> TalkServer::sessionsListing(std::string_view id) {
    // An entry is dropped only when the session lists no contact with the same folded hash.
    return sessionsByNumber(watcherIndex_.find(id, [this](std::uint32_t number, std::string_view wanted, std::uint64_t key) {
        const TalkSession* session = sessions_.at(number);
        if (!session) return SessionIndex::Check::holdsNone;
        if (session->listsContact(wanted)) return SessionIndex::Check::matches;
        const bool another = std::any_of(session->contactList.begin(), session->contactList.end(),
                                         [&](const std::string& contact) { return platform::sjis::foldedHash(contact) == key; });
        return another ? SessionIndex::Check::holdsAnotherOfTheKey : SessionIndex::Check::holdsNone;
    }));
}

// find has just checked each number against the table, so each lookup yields a session.
std::vector<TalkSession*> TalkServer::sessionsByNumber(const std::vector<std::uint32_t>& numbers) const {
    std::vector<TalkSession*> found;
    found.reserve(numbers.size());
    for (const std::uint32_t number : numbers) found.push_back(sessions_.at(number));
    return found;
}

void TalkServer::buryLater(std::unique_ptr<TalkSession> session) {
    // Only the first burial of an event posts the clearing job; later ones join the same graveyard
    // and are destroyed with it after the current event.
    if (graveyard_.empty())
        platform::MessageLoop::instance().post([this] { graveyard_.clear(); });
    graveyard_.push_back(std::move(session));
}

} // namespace nalo::kernel
