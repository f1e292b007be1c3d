#include "Service/web_chat_visitors.h"

#include "Kernel/core/event_log.h"
#include "Platform/constant_time.h"
#include "Platform/ini.h"
#include "Service/web_chat_figures.h"
#include "Service/web_chat_lines.h"
#include "Service/web_chat_socket.h"

#include <utility>

namespace nalo::service {

// Counts itself in webChatFigures.waitingPolls for as long as it exists, so the figure drops
// however the PollWait is destroyed.
struct WebChatVisitors::PollWait {
    PollWait(platform::asio::io_context& context, Responder answer, std::uint64_t number)
        : respond(std::move(answer)), timer(context), serial(number) {
        ++webChatFigures.waitingPolls;
    }
    ~PollWait() { --webChatFigures.waitingPolls; }
    Responder respond;
    platform::asio::steady_timer timer;
    std::uint64_t serial;
};

WebChatVisitors::Visitor::Visitor() = default;
WebChatVisitors::Visitor::~Visitor() = default;
WebChatVisitors::Visitor::Visitor(Visitor&&) noexcept = default;
WebChatVisitors::Visitor& WebChatVisitors::Visitor::operator=(Visitor&&) noexcept = default;

namespace {

// Keys with the same leading number share one table entry; find tells them apart by the full key.
int sessionNumber(std::string_view key) { return platform::ini::parseLeadingInt(key); }

HttpResponse linesResponse(std::string_view output, std::uint64_t seq) {
    HttpResponse response{200, "application/json; charset=utf-8", web_chat::linesAnswer(output, seq), {}};
    response.noStore = true;
    return response;
}

} // namespace

// Registers as the kernel's relay observer; the destructor unregisters only if it is still the one
// registered.
WebChatVisitors::WebChatVisitors(platform::asio::io_context& context) : context_(context) {
    kernel::server().setRelayObserver(this);
}

WebChatVisitors::~WebChatVisitors() {
    if (kernel::server().relayObserver() == this) kernel::server().setRelayObserver(nullptr);
    // Open WebSockets are closed; waiting polls are destroyed with the map without being answered.
    for (auto& [number, visitor] : visitors_)
        if (const auto socket = visitor.socket.lock()) socket->close();
}

WebChatVisitors::Visitor* WebChatVisitors::find(std::string_view key) {
    const auto found = visitors_.find(sessionNumber(key));
    // The same number with another key gives nullptr, so a stale key cannot reach a newer
    // session's entry.
    if (found == visitors_.end() || !platform::equalsInConstantTime(found->second.key, key)) return nullptr;
    return &found->second;
}

// A poll that still waits is answered with no lines: the next one learns that the key is gone.
void WebChatVisitors::forget(std::string_view key) {
    Visitor* visitor = find(key);
    if (!visitor) return;
    // endPoll must come before erase: it needs the Visitor for pollAnswer, and erasing first would
    // destroy the PollWait unanswered.
    if (visitor->poll) endPoll(*visitor, {});
    visitors_.erase(sessionNumber(visitor->key));
}

void WebChatVisitors::welcome(const std::string& key) {
    if (find(key)) return;  // a session taken up again keeps its browser until another comes
    // Since find failed, an existing entry here belongs to another key with the same number;
    // operator[] creates the entry otherwise.
    Visitor& visitor = visitors_[sessionNumber(key)];
    // A session that held the number before is gone: whoever still waits on it is let go.
    if (visitor.poll) endPoll(visitor, {});
    if (const auto socket = visitor.socket.lock()) socket->close();
    // A fresh Visitor, so counts, kept lines and end flags of the previous key do not carry over.
    visitor = Visitor();
    visitor.key = key;
}

std::optional<std::string> WebChatVisitors::exchange(std::string_view key, std::string_view line,
                                                     std::string_view address) {
    // A key without a session number would open a new session.
    if (sessionNumber(key) <= 0) return std::nullopt;
    // An ended visitor answers from its stored rest instead of the kernel and is then forgotten,
    // so a second exchange with the key gets nullopt.
    if (Visitor* visitor = find(key); visitor && visitor->ended) {
        std::string rest = std::move(visitor->rest);
        forget(key);
        if (rest.empty()) return std::nullopt;  // a poll told the end already
        return rest;
    }
    std::string output;
    // Lets relayClosed, if called during relayExchange, see that this line ended the session, so
    // the end is stored as rest and appended below rather than handed to a poll.
    exchangingNumber_ = sessionNumber(key);
    kernel::server().relayExchange(key, line, address, output, kernel::LineSession::kMaxUnsentOutput);
    exchangingNumber_ = 0;
    // Looked up again: relayClosed, called within the exchange, may have forgotten the visitor.
    Visitor* visitor = find(key);
    // A lone close line with no visitor gives nullopt, as for a key that names no session.
    if (web_chat::endsWithClose(output)) {
        if (!visitor && output == web_chat::kCloseLine) return std::nullopt;
        forget(key);
        return output;
    }
    if (!visitor) {
        // A session the endpoint has not served yet (a poll that took its end meanwhile
        // leaves none).
        if (kernel::server().relaySession(key)) welcome(std::string(key));
    } else if (visitor->ended) {  // the line ended the session
        output += visitor->rest;
        forget(key);
    }
    return output;
}

bool WebChatVisitors::poll(const std::string& key, const std::string& address, std::optional<std::uint64_t> ack,
                           Responder respond) {
    // Stays 0 when the key has no visitor yet; the seq then counts only the lines of this answer.
    std::uint64_t delivered = 0;
    if (Visitor* visitor = find(key)) {
        // Acknowledging first drops the lines the browser confirmed, so even an ended session's
        // answer resends only what is still unconfirmed.
        acknowledge(*visitor, ack);
        if (visitor->ended) return answerEnd(*visitor, respond);
        delivered = visitor->delivered;
    }
    // An empty line only fetches queued output; it also creates the visitor through welcome when
    // the kernel knows the session.
    const std::optional<std::string> output = exchange(key, "", address);
    if (!output) return false;
    Visitor* visitor = find(key);
    if (!visitor) {  // the session ended within the exchange
        // Example: delivered 5 and an output of 2 lines answers seq 7, though the visitor is gone.
        respond(linesResponse(*output, delivered + web_chat::lineCount(*output)));
        return true;
    }
    // Kept lines count as something to answer: a browser whose ack is behind gets them again at
    // once instead of waiting.
    if (!output->empty() || !visitor->kept.empty()) {
        respond(pollAnswer(*visitor, *output));
        return true;
    }
    // A newer poll replaces the waiting one, which is answered with its kept lines and no new
    // output.
    if (visitor->poll) endPoll(*visitor, {});
    // The serial ties the timer to this PollWait: if the poll was ended and replaced meanwhile,
    // pollExpired sees another serial and does nothing.
    visitor->poll = std::make_unique<PollWait>(context_, std::move(respond), ++pollSerial_);
    visitor->poll->timer.expires_after(kPollWait);
    visitor->poll->timer.async_wait(
        [this, alive = std::weak_ptr(alive_), key, serial = pollSerial_](const boost::system::error_code& error) {
            if (!error && !alive.expired()) pollExpired(key, serial);
        });
    return true;
}

bool WebChatVisitors::answerEnd(Visitor& visitor, const Responder& respond) {
    // Nothing left to send means the end was told and acknowledged, so the key is dropped and the
    // caller sees no session.
    if (visitor.rest.empty() && visitor.kept.empty()) {
        forget(visitor.key);
        return false;
    }
    const std::string rest = std::exchange(visitor.rest, {});
    respond(pollAnswer(visitor, rest));
    // A poll without ack cannot ask for a resend, so the end is forgotten once answered; an
    // acknowledging one keeps it until its ack clears kept.
    if (!visitor.acks) forget(visitor.key);
    return true;
}

void WebChatVisitors::acknowledge(Visitor& visitor, std::optional<std::uint64_t> ack) {
    visitor.acks = ack.has_value();
    // Example: delivered 10 and ack 7 keep the last 3 lines; an ack at or above delivered, or no
    // ack, keeps none.
    const std::uint64_t unacknowledged = ack && *ack < visitor.delivered ? visitor.delivered - *ack : 0;
    while (visitor.kept.size() > unacknowledged) {
        visitor.keptBytes -= visitor.kept.front().size();
        visitor.kept.pop_front();
    }
}

HttpResponse WebChatVisitors::pollAnswer(Visitor& visitor, std::string_view output) {
    std::string answered;
    // Kept lines go first so a resend keeps line order; only the new output is counted into
    // delivered, so seq grows by its line count alone.
    for (const std::string& line : visitor.kept) answered += line;
    answered += output;
    web_chat::forEachLine(output, [&](std::string_view line) {
        ++visitor.delivered;
        // Without acks lines are counted but not kept, so kept stays empty.
        if (!visitor.acks) return;
        visitor.kept.emplace_back(line);
        visitor.keptBytes += line.size();
    });
    // A browser that takes no lines is dropped as a slow reader is: it keeps what it has.
    if (visitor.keptBytes > WebChatSocket::kMaxUnsentBytes) {
        // The event names the session's user while the kernel still knows the session, empty
        // otherwise.
        const kernel::TalkSession* session = kernel::server().relaySession(visitor.key);
        kernel::writeEvent(kernel::EventCode::SendStalled, session ? session->userId : std::string(), std::string());
        visitor.kept.clear();
        visitor.keptBytes = 0;
    }
    return linesResponse(answered, visitor.delivered);
}

void WebChatVisitors::pollExpired(const std::string& key, std::uint64_t serial) {
    Visitor* visitor = find(key);
    // Only the poll that started this timer is ended; a later poll keeps waiting.
    if (visitor && visitor->poll && visitor->poll->serial == serial) endPoll(*visitor, {});
}

void WebChatVisitors::endPoll(Visitor& visitor, std::string_view output) {
    // Moved out first so visitor.poll is empty while the answer is built; the PollWait is
    // destroyed on return.
    const std::unique_ptr<PollWait> poll = std::move(visitor.poll);
    poll->respond(pollAnswer(visitor, output));
}

bool WebChatVisitors::knows(std::string_view key) {
    if (sessionNumber(key) <= 0) return false;
    // An ended session still counts while its rest awaits delivery, though the kernel no longer
    // has it.
    if (Visitor* visitor = find(key); visitor && visitor->ended && !visitor->rest.empty()) return true;
    return kernel::server().relaySession(key) != nullptr;
}

void WebChatVisitors::attach(const std::string& key, const std::shared_ptr<WebChatSocket>& socket) {
    const std::optional<std::string> output = exchange(key, "", socket->address());
    // No session: the socket is closed and not attached.
    if (!output) return socket->close();
    Visitor* visitor = find(key);
    if (visitor) {
        if (visitor->poll) endPoll(*visitor, {});
        // Only a different socket is closed; attaching the same one again keeps it.
        if (const auto older = visitor->socket.lock(); older && older != socket) older->close();
        visitor->socket = socket;
        acknowledge(*visitor, std::nullopt);  // the WebSocket carries what comes from now on
    }
    // Sent even without a visitor: a session that ended within the exchange sends its final output
    // with the close line.
    if (!output->empty()) socket->sendOutput(*output);
}

void WebChatVisitors::detach(std::string_view key, const WebChatSocket* socket) {
    Visitor* visitor = find(key);
    // Reset only when the detaching socket is the current one, so an old socket going away cannot
    // unhook its replacement.
    if (visitor && visitor->socket.lock().get() == socket) visitor->socket.reset();
}

void WebChatVisitors::deliver(Visitor& visitor, std::string_view output) {
    // A waiting poll takes the output ahead of a socket.
    if (visitor.poll) return endPoll(visitor, output);
    if (const auto socket = visitor.socket.lock()) socket->sendOutput(output);
}

// Lines queued during one turn of the loop go out together, after it; one job drains
// every visitor that was told of.
void WebChatVisitors::relayOutputQueued(std::string_view key) {
    Visitor* visitor = find(key);
    // drainDue keeps a visitor from being queued twice in one turn; ended visitors and those with
    // neither poll nor socket leave the output with the kernel.
    if (!visitor || visitor->drainDue || visitor->ended) return;
    if (!visitor->poll && visitor->socket.expired()) return;
    visitor->drainDue = true;
    // Only the first notice of a turn posts the drain job.
    if (drainDue_.empty())
        platform::asio::post(context_, [this, alive = std::weak_ptr(alive_)] {
            if (!alive.expired()) drainAll();
        });
    drainDue_.push_back(sessionNumber(key));
}

void WebChatVisitors::drainAll() {
    std::vector<int> due;
    due.swap(drainDue_);
    std::string output;
    for (const int number : due) {
        const auto found = visitors_.find(number);
        // Entries forgotten or replaced since being queued are skipped; a replacement starts with
        // drainDue false.
        if (found == visitors_.end() || !found->second.drainDue) continue;
        Visitor& visitor = found->second;
        visitor.drainDue = false;
        output.clear();
        // takeRelayOutput moves the session's queued output into output; false or empty leaves
        // nothing to deliver.
        if (visitor.ended || !kernel::server().takeRelayOutput(visitor.key, output) || output.empty()) continue;
        deliver(visitor, output);
    }
    due.clear();
    // The swap happens only when nothing was queued during delivery; otherwise that list and its
    // posted job stay as they are.
    if (drainDue_.empty()) drainDue_.swap(due);  // keeps its capacity for the next turn
}

bool WebChatVisitors::relayClosed(std::string_view key, std::string_view output) {
    Visitor* visitor = find(key);
    if (!visitor) return false;
    // The last output followed by the close line, whichever way it is handed on.
    std::string rest = std::string(output) + std::string(web_chat::kCloseLine);
    // The line that ends a session gets the last output in its own answer.
    const bool endedBySend = sessionNumber(key) == exchangingNumber_ && visitor->socket.expired();
    // Delivered now when a poll waits or a socket is open and the end did not come from the line
    // being exchanged; otherwise stored as rest for the next poll or exchange.
    if (!endedBySend && (visitor->poll || !visitor->socket.expired())) {
        // A poll that acknowledges may be lost: its answer is kept until acknowledged.
        const bool keep = visitor->poll && visitor->acks;
        deliver(*visitor, rest);
        // A socket or a poll without acks has now been told the end, so the visitor goes at once.
        if (!keep) {
            forget(key);
            return true;
        }
        // An acknowledging poll's visitor stays, ended, with the end in kept; answerEnd resends it
        // until acknowledged.
        visitor->ended = true;
        keepEnd(visitor->key);
        return true;
    }
    visitor->ended = true;
    visitor->rest = std::move(rest);
    keepEnd(visitor->key);
    return true;
}

// An end nobody asks for is dropped after a while.
void WebChatVisitors::keepEnd(const std::string& key) {
    const auto now = std::chrono::steady_clock::now();
    // Expired ends are pruned only when a new one is kept, oldest first; a key since reused by a
    // live visitor is left alone because that visitor is not ended.
    while (!ends_.empty() && now - ends_.front().first >= kEndKeptFor) {
        if (Visitor* old = find(ends_.front().second); old && old->ended) forget(old->key);
        ends_.pop_front();
    }
    ends_.emplace_back(now, key);
}

} // namespace nalo::service
