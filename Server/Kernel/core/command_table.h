#pragma once
#include <span>
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// A command handler gets the sending session and the argument text.
using CommandHandler = void (*)(TalkSession& session, std::string_view arguments);

struct Command {
    const char* name;
    int number;
    bool beforeLogin;        // accepted before the session has logged in
    CommandHandler handler;  // nullptr: answered as an unknown command
    // The session waits while a file the command needs is locked by another process:
    // the handler changes nothing before its reads and its deciding write, so it can run
    // again. Other commands go on at once with what the store has (writes queued).
    bool waitsForFiles = false;
};

inline constexpr int kNoCommand = 999;

// The commands in the order in which names are matched.
std::span<const Command> commandTable();

// The entry for a command number; nullptr for kNoCommand.
const Command* findCommand(int number);

} // namespace nalo::kernel
