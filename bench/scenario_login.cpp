// Logins: C clients at a time connect, log in as a random user (never one that another
// client is logging in), quit and wait for the server to close; logins per second after
// a warm-up.
#include "bench_work_space.h"
#include "figure_line.h"
#include "line_loop.h"
#include "load_target.h"
#include "process_figures.h"
#include "scenarios.h"

#include <cstdio>
#include <random>
#include <vector>

namespace nalo::bench {

namespace {

// Keeps concurrency clients each running one round: connect, log in as a user no other round
// holds, send quit after the login answer and, once the server closes, start the next round.
class LoginRounds final : public LineLoop::Handler {
public:
    // users must be at least concurrency so startRound always finds a free user; runLogin clamps
    // it.
    LoginRounds(LoadTarget& target, int users, int concurrency)
        : target_(target), loop_(*this), busy_(static_cast<std::size_t>(users), false), pick_(0, users - 1),
          concurrency_(concurrency) {}

    // Both loop runs have a stop condition that is never true, so each lasts until its deadline;
    // rounds finished during the warm-up are dropped by the counter reset.
    void run(double warmup, double duration) {
        for (int i = 0; i < concurrency_; ++i) startRound();
        const Clock::time_point start = Clock::now();
        const auto seconds = [](double value) {
            return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
        };
        loop_.run(start + seconds(warmup), [] { return false; });
        const double cpuBefore = target_.pid() > 0 ? cpuSeconds(target_.pid()) : -1;
        completed_ = 0;
        failures_ = 0;
        loop_.run(start + seconds(warmup + duration), [] { return false; });
        // The configured duration, not a measured one, is the divisor for logins per second.
        seconds_ = duration;
        cpu_ = cpuBefore < 0 ? -1 : cpuSeconds(target_.pid()) - cpuBefore;
    }

    int completed() const { return completed_; }
    int failures() const { return failures_; }
    double seconds() const { return seconds_; }
    double serverCpuSeconds() const { return cpu_; }

private:
    struct Round {
        int user = -1;
        bool loggedIn = false;
    };

    void startRound() {
        int user;
        // Redraws until it hits a user no open round holds; the fixed seed 7 makes the generator's
        // sequence repeatable.
        do user = pick_(random_);
        while (busy_[static_cast<std::size_t>(user)]);
        busy_[static_cast<std::size_t>(user)] = true;
        const std::size_t client = loop_.open(target_.address());
        rounds_.resize(client + 1);
        rounds_[client] = {user, false};
        loop_.send(client, target_.flavour().logIn(BenchWorkSpace::userId(user)));
    }

    void onLine(std::size_t client, std::string_view line) override {
        const Reply reply = target_.flavour().classify(line);
        // Only the first LoggedIn of a round sends quit; a Failed reply is counted but leaves the
        // round open until the server closes it.
        if (reply.kind == Reply::Kind::LoggedIn && !rounds_[client].loggedIn) {
            rounds_[client].loggedIn = true;
            loop_.send(client, target_.flavour().quit());
        } else if (reply.kind == Reply::Kind::Failed) {
            ++failures_;
        }
    }

    void onClosed(std::size_t client) override {
        Round& round = rounds_[client];
        // A close before login counts as a failure; either way the user is freed and a new round
        // starts at once, keeping the number of open rounds constant.
        if (round.loggedIn) ++completed_;
        else ++failures_;
        busy_[static_cast<std::size_t>(round.user)] = false;
        startRound();
    }

    LoadTarget& target_;
    LineLoop loop_;
    std::vector<bool> busy_;
    std::vector<Round> rounds_;
    std::mt19937 random_{7};
    std::uniform_int_distribution<int> pick_;
    int concurrency_;
    int completed_ = 0;
    int failures_ = 0;
    double seconds_ = 0;
    double cpu_ = -1;
};

} // namespace

int runLogin(const LoadOptions& options) {
    const int users = static_cast<int>(options.integer("users", 100));
    // Clamped to users, e.g. 10 users with the default 16 gives 10, so startRound never spins with
    // every user busy.
    const int concurrency = static_cast<int>(std::min<long>(users, options.integer("concurrency", 16)));
    LoadTarget target(options, {.users = users});
    LoginRounds rounds(target, users, concurrency);
    rounds.run(options.number("warmup", 0.5), options.number("duration", 3));
    FigureLine line("login");
    line.add("server", target.label())
        .add("users", users)
        .add("concurrency", concurrency)
        .add("seconds", rounds.seconds(), 2)
        .add("logins", rounds.completed())
        .addQuotient("logins_per_s", rounds.completed(), rounds.seconds(), 0)
        .addQuotient("cpu_us_per_login", rounds.serverCpuSeconds() * 1e6, rounds.completed(), 1)
        .add("failures", rounds.failures());
    line.print();
    // Exit code 1 when any failure fell in the measured window.
    return rounds.failures() == 0 ? 0 : 1;
}

} // namespace nalo::bench
