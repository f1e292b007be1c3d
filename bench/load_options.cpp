/*
 * Parses the command line into a scenario name and a map of option values checked against a fixed
 * list of names. It serves those values as text, integers or floating-point numbers, with a
 * fallback from the caller for missing ones. The constructor does all the checking; the getters
 * only read the map.
 */
#include "load_options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace nalo::bench {

namespace {

// Every accepted option name without its dashes; the constructor refuses any other.
constexpr std::array<std::string_view, 27> kKnown = {
    "connect", "flavour", "transport", "pid", "label", "service", "wrapper", "workspace", "start-timeout", "stop-timeout",
    "duration", "warmup", "members", "senders", "window", "rate", "messages", "text-bytes", "pairs",
    "sessions", "concurrency", "hold", "users", "clients", "callers", "connections", "automation-rate",
};

} // namespace

// argv[1] is the scenario and the rest is read in pairs, so a trailing name without a value
// throws; e.g. "fanout --members 100 --rate 5" gives scenario fanout with members=100 and rate=5.
// A repeated name keeps its last value, and a value is taken as it stands even if it begins with
// dashes.
LoadOptions::LoadOptions(int argc, char** argv) : program_(argv[0]) {
    if (argc < 2) throw std::runtime_error(usage());
    scenario_ = argv[1];
    for (int i = 2; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (!option.starts_with("--") || i + 1 >= argc)
            throw std::runtime_error("expected --name value, found " + std::string(option));
        const std::string_view name = option.substr(2);
        if (std::find(kKnown.begin(), kKnown.end(), name) == kKnown.end())
            throw std::runtime_error("unknown option " + std::string(option));
        values_[std::string(name)] = argv[i + 1];
    }
}

std::string LoadOptions::text(const std::string& name, const std::string& fallback) const {
    const auto found = values_.find(name);
    // An option given with an empty value returns that empty value, not the fallback.
    return found == values_.end() ? fallback : found->second;
}

long LoadOptions::integer(const std::string& name, long fallback) const {
    const auto found = values_.find(name);
    // strtol stops at the first non-digit and gives 0 when there is none, so "50k" reads 50 and
    // "many" reads 0.
    return found == values_.end() ? fallback : std::strtol(found->second.c_str(), nullptr, 10);
}

double LoadOptions::number(const std::string& name, double fallback) const {
    const auto found = values_.find(name);
    // strtod likewise: "0.5" gives 0.5, "1e3" gives 1000, and a non-number gives 0.
    return found == values_.end() ? fallback : std::strtod(found->second.c_str(), nullptr);
}

// Plain text only; the defaults in parentheses are not read from here, and the values used are the
// fallbacks that callers pass to text, integer and number.
const char* LoadOptions::usage() {
    return R"(usage: nalo-load SCENARIO [--name value]...
scenarios:
  fanout  members of one party, some of them sending; deliveries/s, latency, server CPU
          --members N (50) --senders K (all) --window W (1) --rate R msgs/s in all (0: window)
          --messages M (0: run for --duration) --text-bytes B (32)
  pairs   two-person calls exchanging messages; messages/s and latency
          --pairs P (200) --window W (1)
  calls   N clients in N/2 two-person calls sending one message a second each (or R a
          second in all); server CPU per message   --clients N (10000) --rate R (N)
          (--duration 10 --warmup 1)
  idle    logged-in sessions doing nothing; login rate and server memory per session
          --sessions N (10000) --concurrency C (200) --hold S (1)
  login   connect, user, pass, quit over and over; logins/s
          --users U (100) --concurrency C (16)
  agents  N callers in calls with an echo agent: the server's CPU while the agents wait
          in GetChat for --hold S (3), then round trips caller -> agent -> caller
          --callers N (100) --window W (1)
  automation  keep-alive HTTP connections calling GetStateCode and SendCommand (a relay
          session polled) as fast as answered; requests/s and latency
          --connections N (8) --rate R requests/s in all (0: as fast as answered)
          fanout takes --automation-rate R: that many automation requests a second beside it
server (default: NalotalkService started on a fresh work space):
  --service PATH   the program (default $NALO_SERVICE or NalotalkService beside nalo-load)
  --wrapper "CMD"  run it under CMD, e.g. "valgrind --tool=callgrind"
  --workspace DIR  build the work space there once and keep it (large directories)
  --connect HOST:PORT --flavour nalo|irc --pid PID   drive a server that runs already
  --transport web  clients come as browsers do: a web-chat login, then a WebSocket each
                   (fanout, pairs, idle; server label "web")
  --label NAME     the server's name in the figures
timing: --duration S (3) --warmup S (0.5) --start-timeout S (10) --stop-timeout S (5)
Prints one line per run: the scenario, then name=value figures.)";
}

} // namespace nalo::bench
