/*
 * Runs a crowd of sessions on one `LineLoop`, keeping at most `concurrency` of them between
 * opening and login at once: each finished login opens the next session. Plain clients connect and
 * send the flavour's login lines, and a "logged in" reply marks them in; web-chat clients fetch a
 * key over HTTP and count as logged in when their WebSocket opens. Pings are answered here, errors
 * and closed connections are counted, and every reply after the login goes to `onReply`.
 */
#include "crowd.h"

#include "bench_work_space.h"
#include "web_chat_login.h"

#include <algorithm>
#include <cstdio>

namespace nalo::bench {

Crowd::Crowd(LoadTarget& target, int sessions, int concurrency)
    : target_(target), loop_(*this), loggedIn_(static_cast<std::size_t>(sessions), false),
      concurrency_(std::max(1, concurrency)) {}

std::string Crowd::id(std::size_t client) const { return BenchWorkSpace::userId(static_cast<int>(client)); }

bool Crowd::runFor(Clock::duration limit, const std::function<bool()>& done) {
    return loop_.run(Clock::now() + limit, done);
}

bool Crowd::logInAll(Clock::duration limit) {
    firstOpen_ = Clock::now();
    while (opened_ < size() && opened_ - loggedInCount_ - lost_ < concurrency_) openNext();
    // Stops early at the first failure or lost session, and reports success only when none
    // occurred.
    return runFor(limit, [&] { return loggedInCount_ == size() || failures_ + lost_ > 0; }) && failures_ + lost_ == 0;
}

double Crowd::loginSeconds() const { return std::chrono::duration<double>(lastLogin_ - firstOpen_).count(); }

void Crowd::openNext() {
    // `next` names the web-chat user; a plain client is named by the index `loop_.open` returns
    // instead.
    const auto next = static_cast<std::size_t>(opened_++);
    if (!target_.webChat()) {
        const std::size_t client = loop_.open(target_.address());
        loop_.send(client, flavour().logIn(id(client)));
        return;
    }
    const std::optional<std::string> key = webChatLogin(target_.webChatAddress(), id(next), id(next));
    // A failed HTTP login opens no WebSocket, so that session never logs in and the failure ends
    // `logInAll`.
    if (!key) {
        std::fprintf(stderr, "%s: the web-chat login failed\n", id(next).c_str());
        ++failures_;
        return;
    }
    loop_.openWebSocket(target_.webChatAddress(), "/chat/ws?key=" + *key);
}

void Crowd::onLine(std::size_t client, std::string_view line) {
    const Reply reply = flavour().classify(line);
    if (reply.kind == Reply::Kind::Ping) {
        loop_.send(client, "PONG " + std::string(reply.text) + "\r\n");
        return;
    }
    if (reply.kind == Reply::Kind::Failed) {
        std::fprintf(stderr, "%s: %.*s\n", id(client).c_str(), static_cast<int>(line.size()), line.data());
        ++failures_;
    }
    if (loggedIn_[client]) {
        onReply(client, reply);
        return;
    }
    if (reply.kind == Reply::Kind::LoggedIn) loggedInNow(client);
}

void Crowd::loggedInNow(std::size_t client) {
    // A session counts once even if a second "logged in" signal arrives.
    if (loggedIn_[client]) return;
    loggedIn_[client] = true;
    ++loggedInCount_;
    lastLogin_ = loop_.readTime();
    // Opening one session per finished login keeps the number still logging in constant.
    if (opened_ < size()) openNext();
}

void Crowd::onClosed(std::size_t client) {
    std::fprintf(stderr, "%s: connection closed\n", id(client).c_str());
    ++lost_;
}

} // namespace nalo::bench
