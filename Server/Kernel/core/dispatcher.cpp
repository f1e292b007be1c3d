/*
 * Turns one received line into a handler call. parseLine matches the line's first word against the
 * command table. dispatchLine then looks the row up by number and checks the session's phase. It
 * sets the store's busy-file mode for the handler's duration, then turns store exceptions into
 * either a retry signal or an error reply. commandMayRunAgain is set around the handler so that
 * code running during it can read the flag.
 */
#include "Kernel/core/dispatcher.h"

#include "Kernel/core/command_table.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Store/busy_policy.h"

namespace nalo::kernel {

bool commandMayRunAgain = false;

namespace {

// Commands whose handlers check the phase themselves.
bool reachesHandlerInAnyPhase(int number) {
    // The user, guest, pass and quit numbers.
    return number == 100 || number == 101 || number == 102 || number == 110;
}

} // namespace

ParsedLine parseLine(std::string_view line) {
    line = trimLeadingBlanks(line);
    // A command name is followed by a space or the end of the line: the first word.
    const std::string_view word = line.substr(0, line.find(' '));
    for (const Command& command : commandTable()) {
        const std::string_view name = command.name;
        // The size check comes first, so "users" does not match "user". Case is ignored.
        if (word.size() != name.size() || !equalsIgnoreCase(word, name)) continue;
        // Example: "  MSG  a,b " gives number 150 with arguments "a,b".
        return {command.number, trimBlanks(line.substr(name.size()))};
    }
    return {kNoCommand, {}};
}

bool dispatchLine(TalkSession& session, std::string_view line, bool lastTry) {
    const ParsedLine parsed = parseLine(line);
    const Command* command = findCommand(parsed.number);
    const bool allowed = command != nullptr &&
                         (reachesHandlerInAnyPhase(parsed.number) || command->beforeLogin ||
                          isLoggedIn(session.phase));
    if (!allowed || command->handler == nullptr) {
        sendError(session, ErrorCode::UnknownCommand, line);
        return true;
    }
    using store::WhenBusy;
    // Commands that do not wait for files defer their writes. Waiting commands park on a held
    // file, except on the last try, where they fail.
    store::WhenBusyScope mode(!command->waitsForFiles ? WhenBusy::defer : lastTry ? WhenBusy::fail : WhenBusy::park);
    commandMayRunAgain = command->waitsForFiles;
    try {
        command->handler(session, parsed.arguments);
    } catch (const store::FileBusy&) {
        commandMayRunAgain = false;
        return false;
    } catch (const store::Unavailable&) {
        sendError(session, ErrorCode::Failed);
    }
    commandMayRunAgain = false;
    return true;
}

} // namespace nalo::kernel
