#pragma once
// A crowd of sessions of one server: opens them (at most `concurrency` at a time between
// connect and the end of login), logs each in as user<number>, answers pings, and passes
// every reply after the login to the scenario. Web-chat clients log in over HTTP and are
// in once their WebSocket is open.
#include "flavour.h"
#include "line_loop.h"
#include "load_target.h"

#include <cstddef>
#include <string>
#include <vector>

namespace nalo::bench {

class Crowd : public LineLoop::Handler {
public:
    Crowd(LoadTarget& target, int sessions, int concurrency);

    // True when every session logged in before `limit` ran out.
    bool logInAll(Clock::duration limit);
    double loginSeconds() const;  // from the first connect to the last login
    // Runs the loop for a while: replies are handled, pings answered.
    void idle(Clock::duration time) { runFor(time, [] { return false; }); }
    int size() const { return static_cast<int>(loggedIn_.size()); }
    int failures() const { return failures_; }
    int lost() const { return lost_; }  // sessions closed by the server or the network

protected:
    virtual void onReply(std::size_t client, const Reply& reply) { (void)client; (void)reply; }

    std::string id(std::size_t client) const;
    const Flavour& flavour() const { return target_.flavour(); }
    // Runs the loop until `done` or the limit; true when done.
    bool runFor(Clock::duration limit, const std::function<bool()>& done);

    LoadTarget& target_;
    LineLoop loop_;
    int failures_ = 0;

private:
    void onLine(std::size_t client, std::string_view line) final;
    void onClosed(std::size_t client) final;
    void onOpened(std::size_t client) final { loggedInNow(client); }
    void openNext();
    void loggedInNow(std::size_t client);

    std::vector<bool> loggedIn_;
    int concurrency_;
    int opened_ = 0;
    int loggedInCount_ = 0;
    int lost_ = 0;
    Clock::time_point firstOpen_{}, lastLogin_{};
};

} // namespace nalo::bench
