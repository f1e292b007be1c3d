#pragma once
// The two protocols the load generator speaks: ours (also spoken by the floor server)
// and IRC for the peer. A flavour makes the lines a client sends and tells what a
// received line means; the scenarios know nothing else of the protocol.
#include <memory>
#include <string>
#include <string_view>

namespace nalo::bench {

struct Reply {
    enum class Kind {
        Other,      // nothing a scenario waits for
        LoggedIn,   // the login has finished
        Joined,     // the party (channel) is joined; `number` is the call id
        Ringing,    // a call rings this client; `number` is its call id
        Connected,  // a two-person call has been answered; `number` is its call id
        Message,    // a chat message; `text` is its text
        Ping,       // the server wants `text` sent back
        Failed,     // an error reply
    };
    Reply() = default;
    explicit Reply(Kind kind, int number = 0, std::string_view text = {}) : kind(kind), number(number), text(text) {}

    Kind kind = Kind::Other;
    int number = 0;
    std::string_view text;
};

class Flavour {
public:
    virtual ~Flavour() = default;
    virtual std::string name() const = 0;
    virtual std::string logIn(std::string_view id) const = 0;
    virtual std::string joinParty() const = 0;
    virtual std::string toParty(int callId, std::string_view text) const = 0;
    // A call to `partner` that it answers; empty when the protocol needs none.
    virtual std::string call(std::string_view partner) const = 0;
    virtual std::string answer(int callId) const = 0;
    virtual std::string toPartner(int callId, std::string_view partner, std::string_view text) const = 0;
    virtual std::string quit() const = 0;
    virtual Reply classify(std::string_view line) const = 0;
};

// "nalo" (ours and the floor server) or "irc"; throws on anything else.
std::unique_ptr<Flavour> makeFlavour(std::string_view name);

} // namespace nalo::bench
