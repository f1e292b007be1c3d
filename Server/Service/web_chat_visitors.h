#pragma once
#include "Kernel/core/talk_server.h"
#include "Platform/asio.h"
#include "Service/http_message.h"

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nalo::service {

class WebChatSocket;

// The browsers' side of the relay sessions: which session a long poll or a WebSocket
// waits on, woken when the kernel says that the session queued output or closed. Keys
// are checked by the kernel (in constant time); a session's end is kept until its browser
// has been told. On the loop thread only.
class WebChatVisitors : public kernel::RelayObserver {
public:
    static constexpr std::chrono::seconds kPollWait{25};
    // How long the end of a session waits for its browser to ask for it.
    static constexpr std::chrono::minutes kEndKeptFor{10};

    explicit WebChatVisitors(platform::asio::io_context& context);
    ~WebChatVisitors() override;
    WebChatVisitors(const WebChatVisitors&) = delete;
    WebChatVisitors& operator=(const WebChatVisitors&) = delete;

    // Passes one command line (Shift_JIS) to the session of `key` and answers its output
    // (Shift_JIS, ending in "#close" when the session is gone); nullopt when the key names
    // no session, or its end was told already. An empty line only fetches.
    std::optional<std::string> exchange(std::string_view key, std::string_view line, std::string_view address);
    // Notes a session that has just logged in, or is taken up again by another page.
    void welcome(const std::string& key);

    // A long poll: answers at once when output is queued, else when it comes, or with no
    // lines after kPollWait, or when another poll of the key replaces it. False (nothing
    // answered) for a key that names no session. Each answer carries "seq", the number of
    // lines the key's polls were answered so far. A poll that gives `ack` (the last seq its
    // browser received) has the lines answered since kept, and gets them again first while
    // its ack is below the seq; one without it acknowledges everything.
    bool poll(const std::string& key, const std::string& address, std::optional<std::uint64_t> ack,
              Responder respond);

    // True when the key names a session, or one whose end its browser has yet to hear.
    bool knows(std::string_view key);
    // The WebSocket carries the session's output from now on (it replaces a poll or an
    // older WebSocket of the key); what waits is sent at once.
    void attach(const std::string& key, const std::shared_ptr<WebChatSocket>& socket);
    void detach(std::string_view key, const WebChatSocket* socket);

    // Lives as long as the table: what outlives it checks it before calling back.
    std::weak_ptr<int> lifeToken() const { return alive_; }

    void relayOutputQueued(std::string_view key) override;
    bool relayClosed(std::string_view key, std::string_view rest) override;

private:
    struct PollWait;
    struct Visitor {
        std::string key;
        bool ended = false;
        std::string rest;  // an ended session's last output with "#close"
        std::unique_ptr<PollWait> poll;
        std::weak_ptr<WebChatSocket> socket;
        bool drainDue = false;  // in drainDue_
        std::uint64_t delivered = 0;  // lines answered to polls so far
        bool acks = false;            // its polls acknowledge what they got
        std::deque<std::string> kept;  // the last lines answered to polls, not yet acknowledged
        std::size_t keptBytes = 0;
        Visitor();
        ~Visitor();
        Visitor(Visitor&&) noexcept;
        Visitor& operator=(Visitor&&) noexcept;
    };

    // The visitor the key names (the number before its dash picks the entry; the key is
    // compared in constant time), or nullptr.
    Visitor* find(std::string_view key);
    void forget(std::string_view key);
    void endPoll(Visitor& visitor, std::string_view output);
    // Drops the kept lines up to `ack` (all of them without it).
    void acknowledge(Visitor& visitor, std::optional<std::uint64_t> ack);
    // The answer of a poll: the kept lines again, then `output`, which is counted and kept.
    HttpResponse pollAnswer(Visitor& visitor, std::string_view output);
    // A poll of a session that has ended: its last output, or the kept lines again; false
    // once its end was told and acknowledged.
    bool answerEnd(Visitor& visitor, const Responder& respond);
    void deliver(Visitor& visitor, std::string_view output);
    // Moves the output of every visitor told of during the turn to its browser.
    void drainAll();
    void pollExpired(const std::string& key, std::uint64_t serial);
    void keepEnd(const std::string& key);

    platform::asio::io_context& context_;
    std::unordered_map<int, Visitor> visitors_;  // by the session number of the key
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> ends_;  // ended, oldest first
    std::vector<int> drainDue_;  // session numbers, in the order their output came
    std::uint64_t pollSerial_ = 0;
    int exchangingNumber_ = 0;  // the session a line is being passed to, 0 when none
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted jobs run only while it lives
};

} // namespace nalo::service
