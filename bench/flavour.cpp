/*
 * Implements our protocol and IRC behind `Flavour` and picks one by name. Each builds the request
 * lines a client sends, and `classify` maps a received line to a `Reply` whose text views into
 * that line, so the reply is only usable while the line is.
 */
#include "flavour.h"

#include <charconv>
#include <stdexcept>

namespace nalo::bench {

namespace {

// Returns 0 when the text does not start with digits, since `from_chars` then leaves `number`
// unchanged.
int leadingNumber(std::string_view text) {
    int number = 0;
    std::from_chars(text.data(), text.data() + text.size(), number);
    return number;
}

// Our protocol: commands end in LF, replies are "+OK", "-ERR ..." and "#name fields".
class NaloFlavour final : public Flavour {
public:
    std::string name() const override { return "nalo"; }
    std::string logIn(std::string_view id) const override {
        // The id is sent as both user and password.
        return "user " + std::string(id) + "\npass " + std::string(id) + "\n";
    }
    std::string joinParty() const override { return "call room@,,\n"; }
    std::string toParty(int callId, std::string_view text) const override {
        return "msg " + std::to_string(callId) + "," + std::string(text) + "\n";
    }
    std::string call(std::string_view partner) const override { return "call " + std::string(partner) + ",,\n"; }
    std::string answer(int callId) const override { return "ata " + std::to_string(callId) + "\n"; }
    std::string toPartner(int callId, std::string_view, std::string_view text) const override {
        // The partner name is not used; our protocol addresses a partner through the call id.
        return toParty(callId, text);
    }
    std::string quit() const override { return "quit\n"; }

    Reply classify(std::string_view line) const override {
        // "+OK" alone means the login finished; "+OK " followed by a digit is a joined call, e.g.
        // "+OK 1" gives Joined with call id 1, while "+OK Password required..." falls through to
        // Other.
        if (line.starts_with("#msg ")) return Reply(Reply::Kind::Message, 0, lastQuoted(line));
        if (line == "+OK") return Reply(Reply::Kind::LoggedIn);
        if (line.starts_with("+OK ") && line.size() > 4 && line[4] >= '0' && line[4] <= '9')
            return Reply(Reply::Kind::Joined, leadingNumber(line.substr(4)));
        if (line.starts_with("#ring ")) return Reply(Reply::Kind::Ringing, leadingNumber(line.substr(6)));
        if (line.starts_with("#con ")) return Reply(Reply::Kind::Connected, leadingNumber(line.substr(5)));
        if (line.starts_with("-ERR")) return Reply(Reply::Kind::Failed, 0, line);
        return {};
    }

private:
    // The message text: the last field, in double quotes (our texts hold no quotes).
    static std::string_view lastQuoted(std::string_view line) {
        // E.g. for a line ending in ,"hi" the search starts before the closing quote and finds the
        // opening one, giving hi; an empty "" field gives an empty text.
        if (line.size() < 2 || line.back() != '"') return {};
        const std::size_t open = line.rfind('"', line.size() - 2);
        if (open == std::string_view::npos) return {};
        return line.substr(open + 1, line.size() - open - 2);
    }
};

// IRC with the echo-message capability, so that a sender sees its own messages come back
// as the other members do.
class IrcFlavour final : public Flavour {
public:
    std::string name() const override { return "irc"; }
    std::string logIn(std::string_view id) const override {
        const std::string nick(id);
        // The echo-message capability makes the server send a sender's own PRIVMSG back to it,
        // which the traffic needs to free window places; CAP END then lets the registration
        // finish.
        return "CAP REQ :echo-message\r\nNICK " + nick + "\r\nUSER " + nick + " 0 * :" + nick + "\r\nCAP END\r\n";
    }
    std::string joinParty() const override { return "JOIN #room\r\n"; }
    std::string toParty(int, std::string_view text) const override {
        return "PRIVMSG #room :" + std::string(text) + "\r\n";
    }
    // IRC needs no call before private messages, so both lines are empty.
    std::string call(std::string_view) const override { return {}; }
    std::string answer(int) const override { return {}; }
    std::string toPartner(int, std::string_view partner, std::string_view text) const override {
        return "PRIVMSG " + std::string(partner) + " :" + std::string(text) + "\r\n";
    }
    std::string quit() const override { return "QUIT\r\n"; }

    Reply classify(std::string_view line) const override {
        if (line.starts_with("PING ")) return Reply(Reply::Kind::Ping, 0, line.substr(5));
        if (line.starts_with("ERROR")) return Reply(Reply::Kind::Failed, 0, line);
        // From here on only lines with a source prefix are looked at; the prefix is skipped up to
        // the first space.
        if (!line.starts_with(':')) return {};
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) return {};
        const std::string_view rest = line.substr(space + 1);
        if (rest.starts_with("PRIVMSG ")) {
            const std::size_t colon = rest.find(" :");
            // The message text is everything after the first " :", or empty when there is none.
            const std::string_view text = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 2);
            return Reply(Reply::Kind::Message, 0, text);
        }
        if (rest.starts_with("001 ")) return Reply(Reply::Kind::LoggedIn);
        // The channel is reported as joined with call id 1.
        if (rest.starts_with("366 ")) return Reply(Reply::Kind::Joined, 1);  // end of the channel's names
        if (rest.starts_with("PING ")) return Reply(Reply::Kind::Ping, 0, rest.substr(5));
        // Numeric replies starting with 4 or 5 are errors.
        if (rest.size() > 3 && (rest[0] == '4' || rest[0] == '5') && rest[3] == ' ')
            return Reply(Reply::Kind::Failed, 0, line);
        return {};
    }
};

} // namespace

std::unique_ptr<Flavour> makeFlavour(std::string_view name) {
    if (name == "nalo") return std::make_unique<NaloFlavour>();
    if (name == "irc") return std::make_unique<IrcFlavour>();
    throw std::runtime_error("unknown protocol flavour: " + std::string(name));
}

} // namespace nalo::bench
